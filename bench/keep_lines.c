/* keep_lines MODE FILE: the least work a program does that keeps a file's
 * bytes in its own memory, the floor beside which the editor's loading is
 * measured. MODE "bytes": the file read whole into one fresh block, its
 * lines counted. MODE "records": the same, and a record of two links, a
 * text pointer and two counts (32 bytes, as the editor's) filled in for
 * each line. MODE "map": for comparison, the file only mapped (the
 * system's copy shared, not kept: another program's write would change
 * it) and its lines counted. Prints the number of lines. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct record {
  struct record* prev;
  struct record* next;
  char* text;
  int capacity;
  uint32_t key;
};

int main(int argc, char** argv) {
  int map = argc == 3 && strcmp(argv[1], "map") == 0;
  if (argc != 3 || (!map && strcmp(argv[1], "bytes") != 0 && strcmp(argv[1], "records") != 0)) {
    fputs("usage: keep_lines bytes|records|map FILE\n", stderr);
    return 2;
  }
  int records = strcmp(argv[1], "records") == 0;
  int fd = open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[2]);
    return 1;
  }
  size_t size = (size_t)st.st_size;
  if (map) {
    const char* at = size ? mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : NULL;
    if (at == MAP_FAILED) return 1;
    long lines = 0;
    for (const char *end = at + size; at && at < end; lines++) {
      const char* nl = memchr(at, '\n', (size_t)(end - at));
      at = nl ? nl + 1 : end;
    }
    printf("%ld\n", lines);
    return 0;
  }
  char* text = malloc(size + 1);
  if (!text) return 1;
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, text + got, size - got < (1 << 20) ? size - got : (1 << 20));
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  long lines = 0;
  struct record* all = NULL;
  size_t room = 0, used = 0;
  struct record* last = NULL;
  for (char *at = text, *end = text + got; at < end;) {
    char* nl = memchr(at, '\n', (size_t)(end - at));
    char* stop = nl ? nl : end;
    if (records) {
      if (used == room) {
        /* blocks of many, as the editor's: never moved once given out */
        room = 131072;
        all = malloc(room * sizeof *all);
        if (!all) return 1;
        used = 0;
      }
      struct record* r = &all[used++];
      *stop = 0;
      r->prev = last;
      r->next = NULL;
      r->text = at;
      r->capacity = (int)(stop - at) + 1;
      r->key = (uint32_t)lines;
      if (last) last->next = r;
      last = r;
    }
    lines++;
    at = stop + 1;
  }
  printf("%ld\n", lines);
  return 0;
}
