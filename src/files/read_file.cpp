// Reading a text file into the buffer, and the file-name services: "$"
// references to environment variables, the name for the system, and the
// file message.
//
// Invariants:
//   1. Every byte of a file is kept in the buffer as it is, except what a
//      line cannot hold: a NUL, a Ctrl-Z and all after it, and the rest of
//      a file after a line longer than line_length_limit are not kept. Each
//      of those, and a read cut short (an interrupt, no memory, a read
//      error), is a loss: a read for editing leaves its losses in read_lossy
//      with the file's name, so that the buffer is never written back over
//      that file unawares. A read for editing that keeps everything clears
//      the record.
//   2. The bytes are read in large pieces straight into bulk text blocks of
//      the line store, and each line is ended in place with a NUL: a line
//      read costs a record, never a copy or an allocation of its own.
//   3. Only a file that is not there is "not opened"; any other failure (no
//      permission, a folder, no memory) is told with its cause and never
//      taken for a new file.
//   4. A read never waits beyond an interrupt: a FIFO or a device is waited
//      for in short polls that look at the interrupt flag, and the lines
//      read before it stay.
//   5. Names are held in heap copies of any length and reach the system as
//      given.
//   6. Counters are long: large files never wrap them.
//   7. The file's own line ends decide what a carriage return is. When
//      every line end read is CR-LF, the CRs go with the ends; else every
//      CR is a character of its line (before a line feed or alone), so that
//      a file of LF or mixed ends comes back byte for byte when written
//      with LF. A read for editing sets `return` to say which (an empty
//      file leaves it as it is). Lines are read as CR-LF ones until a line
//      feed alone shows otherwise; the CRs of the lines read by then are
//      put back, once a read.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "buffer/buffer.h"
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/owned.h"

int read_stopped_early;
char* read_stopped_name;
unsigned read_lossy;
unsigned last_read_loss;
const char* read_problem;

// Self-referring values would expand for ever; no real name needs more.
static constexpr int MAX_SUBSTITUTIONS = 100;
static constexpr unsigned char CTRL_Z = 26;
// Bytes asked of the system at a time: the calls cost nothing beside the
// scan, and a piece is still in the cache when it is scanned.
static constexpr size_t READ_PIECE = 1 << 20;
// The first block for a file whose size the system does not tell (a FIFO,
// a device); each further one is twice as large, up to the largest.
static constexpr size_t FIRST_BLOCK = 1 << 16;
static constexpr size_t LARGEST_BLOCK = 1 << 24;

// ---- the state of one read

struct Loader {
  int fd;
  int regular;     // a plain file: a read never waits
  char* block;     // the bulk block being filled; the loader holds it
  size_t size;     // its size
  size_t line;     // where the current line begins in it
  size_t out;      // where the current line's next kept byte goes
  size_t scan;     // the next byte to look at (out <= scan)
  size_t filled;   // bytes read into the block
  int waited;      // waits for a FIFO or a device so far (dos_wait_ready)
};

struct ReadState {
  TextLine* last;    // the next line goes after this one
  TextLine* origin;  // the line the read began after
  long lines, taken, non_ascii, nulls;
  int keep_cr;       // a line feed alone was seen: CRs are characters
  unsigned loss;   // READ_LOST_ bits
  int incomplete, too_long, interrupted, out_of_memory;
  int read_error;  // the system's cause of a failed read; 0 none
  int may_exit;    // nothing unsaved: a line that cannot be had ends the program
};

// ---- making lines

// Links a line of `length` kept bytes from l->line on; gives 0 when the
// read must stop (no memory).
static int store_line(Loader* l, ReadState* s, size_t length) {
  l->block[l->line + length] = 0;
  TextLine* line = alloc_bulk_line(l->block + l->line, (int)length);
  if (!line) {
    // The allocator has shown its message.
    if (s->may_exit) console_restore(1);
    s->out_of_memory = 1;
    return 0;
  }
  // The keys a read into an empty buffer ends with (see read_open_file).
  line->line_key = (uint32_t)s->lines * KEY_STEP;
  line->prev = s->last;
  line->next = s->last->next;
  s->last->next->prev = line;
  s->last->next = line;
  line_list_version++;
  s->last = line;
  s->lines++;
  return 1;
}

// Ends the current line at `end`; the next begins at `next`. A line longer
// than the store holds keeps its first line_length_limit characters and
// ends the read. Gives 0 when the read must stop.
static int end_line(Loader* l, ReadState* s, size_t end, size_t next) {
  if (end - l->line > (size_t)line_length_limit) {
    s->too_long = 1;
    s->loss |= READ_LOST_LONG_LINE;
    store_line(l, s, (size_t)line_length_limit);
    return 0;
  }
  if (!store_line(l, s, end - l->line)) return 0;
  l->line = l->out = next;
  return 1;
}

// A line feed alone has shown that this is no CR-LF file: the lines read
// so far (all ended by CR-LF) get their CRs back. Each was cut in place at
// its CR, and the line feed after it is the room for the new end.
__attribute__((noinline)) static void keep_returns(ReadState* s) {
  s->keep_cr = 1;
  if (s->last == s->origin) return;
  for (TextLine* line = s->origin->next;; line = line->next) {
    int length = line_length(line);
    line->text[length] = '\r';
    line->text[length + 1] = 0;
    line->capacity = length + 2;
    if (line == s->last) break;
  }
}

// A line feed: the kept bytes of the line end at `end` (a CR there is
// the CR of a CR-LF end, or a character), the next line begins at `next`.
// (Inline: it runs for every line read.)
__attribute__((always_inline)) static inline int line_feed(Loader* l, ReadState* s, size_t end, size_t next) {
  if (!s->keep_cr) {
    if (end > l->line && l->block[end - 1] == '\r')
      end--;
    else
      keep_returns(s);
  }
  return end_line(l, s, end, next);
}

// Lines a line feed ended: all but an incomplete last line and a line cut
// at the limit. While no line feed alone was seen each was a CR-LF end.
static long crlf_ends(const ReadState* s) {
  return s->keep_cr ? 0 : s->lines - s->incomplete - (s->too_long ? 1 : 0);
}

// ---- the scan
//
// The fast scan takes sixteen bytes at a time while they hold no NUL and
// no Ctrl-Z and nothing of the current line has been dropped; everything
// else goes a byte at a time.

// Bits set in a 16-bit mask, without the library's call.
static inline int bits_in(unsigned x) {
  x = x - ((x >> 1) & 0x5555);
  x = (x & 0x3333) + ((x >> 2) & 0x3333);
  x = (x + (x >> 4)) & 0x0F0F;
  return (int)((x + (x >> 8)) & 0x1F);
}

struct Window {
  unsigned line_feeds, stops, high;  // one bit per byte
};

static void look_at(const char* p, Window* w) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128((const __m128i*)p);
  w->line_feeds = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  __m128i nul = _mm_cmpeq_epi8(v, _mm_setzero_si128());
  __m128i ctrl_z = _mm_cmpeq_epi8(v, _mm_set1_epi8((char)CTRL_Z));
  w->stops = (unsigned)_mm_movemask_epi8(_mm_or_si128(nul, ctrl_z));
  w->high = (unsigned)_mm_movemask_epi8(v);
#else
  *w = {};
  for (int i = 0; i < 16; i++) {
    unsigned char b = (unsigned char)p[i];
    unsigned bit = 1u << i;
    if (b == '\n') w->line_feeds |= bit;
    if (b == 0 || b == CTRL_Z) w->stops |= bit;
    if (b >= 128) w->high |= bit;
  }
#endif
}

// Gives 0 when the read must stop; 1 where the byte scan has to take over.
static int scan_fast(Loader* l, ReadState* s) {
  const char* b = l->block;
  while (l->scan + 16 <= l->filled) {
    Window w;
    look_at(b + l->scan, &w);
    if (w.stops) return 1;
    if (w.high) s->non_ascii += bits_in(w.high);
    size_t base = l->scan;
    s->taken += 16;
    for (unsigned feeds = w.line_feeds; feeds; feeds &= feeds - 1) {
      size_t at = base + (size_t)__builtin_ctz(feeds);
      if (!line_feed(l, s, at, at + 1)) return 0;
    }
    l->scan = l->out = base + 16;
    // A line already too long is cut by the byte scan.
    if (l->scan - l->line > (size_t)line_length_limit + 1) return 1;
  }
  return 1;
}

// Whatever follows a Ctrl-Z is lost; is there anything?
static int more_after_ctrl_z(Loader* l) {
  if (l->scan + 1 < l->filled) return 1;
  if (!l->regular) {
    struct pollfd p = {l->fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return 0;
  }
  char byte;
  return read(l->fd, &byte, 1) > 0;
}

// What a step of the scan leaves the read to do.
enum { STOP = 0, GO_ON = 1, FILE_ENDS = 2 };

// One byte by the general rules.
static int take_byte(Loader* l, ReadState* s) {
  unsigned char b = (unsigned char)l->block[l->scan];
  if (b == CTRL_Z) {
    if (more_after_ctrl_z(l)) s->loss |= READ_LOST_AFTER_CTRL_Z;
    return FILE_ENDS;
  }
  l->scan++;
  s->taken++;
  if (b == '\n') return line_feed(l, s, l->out, l->scan);
  if (b == 0) {
    s->nulls++;
    s->loss |= READ_LOST_NULLS;
    return 1;
  }
  if (b >= 128) s->non_ascii++;
  if (l->out - l->line >= (size_t)line_length_limit) return end_line(l, s, l->out + 1, l->out + 1);
  l->block[l->out++] = (char)b;
  return 1;
}

// Scans what has been read: STOP, GO_ON or FILE_ENDS.
static int scan_block(Loader* l, ReadState* s) {
  while (l->scan < l->filled) {
    if (l->out == l->scan && !scan_fast(l, s)) return STOP;
    // At least the window the fast scan stopped at, and on to where
    // nothing of the current line is dropped.
    size_t window_end = std::min(l->scan + 16, l->filled);
    while (l->scan < l->filled && (l->scan < window_end || l->out != l->scan)) {
      int step = take_byte(l, s);
      if (step != GO_ON) return step;
    }
  }
  return GO_ON;
}

// ---- the blocks and the system

// A new block for the rest of the file, with the current line's kept bytes
// moved to its start. Gives 0 without memory.
static int new_block(Loader* l, ReadState* s, size_t size) {
  char* block = alloc_bulk_text(size);
  if (!block) {
    if (s->may_exit) console_restore(1);
    s->out_of_memory = 1;
    return 0;
  }
  size_t kept = l->out - l->line;
  if (l->block) {
    memcpy(block, l->block + l->line, kept);
    release_bulk_text(l->block);
  }
  l->block = block;
  l->size = size;
  l->line = 0;
  l->out = l->scan = l->filled = kept;
  return 1;
}

static size_t next_block_size(const Loader* l) {
  size_t kept = l->out - l->line;
  return std::max({FIRST_BLOCK, 2 * kept + 1, std::min(2 * l->size, LARGEST_BLOCK)});
}

// The next piece of the file into the block: the bytes read, 0 at the end
// of the file, -1 when the read must stop (an interrupt, a read error).
static long read_piece(Loader* l, ReadState* s) {
  for (;;) {
    if (interrupt_requested()) {
      s->interrupted = 1;
      return -1;
    }
    // Nothing there yet: the name being read is shown while it waits.
    if (!l->regular && !dos_wait_ready(l->fd, POLLIN, &l->waited)) continue;
    if (pc_fault("read")) {
      s->read_error = EIO;
      return -1;
    }
    ssize_t got = read(l->fd, l->block + l->filled, std::min(READ_PIECE, l->size - l->filled));
    if (got >= 0) return (long)got;
    if (errno != EINTR && errno != EAGAIN) {
      s->read_error = errno;
      return -1;
    }
  }
}

static void load(Loader* l, ReadState* s, size_t first_size) {
  if (!new_block(l, s, first_size)) return;
  for (;;) {
    if (l->filled == l->size && !new_block(l, s, next_block_size(l))) return;
    long got = read_piece(l, s);
    if (got < 0) return;
    if (got == 0) break;
    l->filled += (size_t)got;
    int step = scan_block(l, s);
    if (step == STOP) return;
    if (step == FILE_ENDS) break;
  }
  // The end of the file.
  if (l->out == l->line) return;
  s->incomplete = 1;
  if (l->out == l->size && !new_block(l, s, l->out - l->line + 1)) return;
  end_line(l, s, l->out, l->out);
}

// ---- what the buffer gets

static void move_off_line(Position* p, const TextLine* gone) {
  if (p->line == gone) *p = buf_first;
}

// The empty line of a buffer that was empty gives way to the lines read.
static void drop_empty_line(TextLine* empty) {
  empty->prev->next = empty->next;
  empty->next->prev = empty->prev;
  line_list_version++;
  buf_first = {buf_head.line->next, 0};
  for (Position* p : line_positions) move_off_line(p, empty);
  clear_line_marks(empty);
  undo_forget_line(empty);
  release_line(empty);
}

// Takes the lines read after `after` (up to `last`) out again.
static void take_back_lines(TextLine* after, TextLine* last) {
  if (last == after) return;
  TextLine* line = after->next;
  after->next = last->next;
  last->next->prev = after;
  line_list_version++;
  for (;;) {
    TextLine* next = line->next;
    release_line(line);
    if (line == last) break;
    line = next;
  }
}

// ---- the record of a lossy read

static void set_lossy_record(unsigned loss, const char* name) {
  free(read_stopped_name);
  read_stopped_name = nullptr;
  read_lossy = loss;
  read_stopped_early = loss != 0;
  // Without a copy of the name the record still refuses, by flag alone.
  if (loss && name) read_stopped_name = save_string(name);
}

const char* read_loss_words(unsigned loss, int brief) {
  static std::string words;
  words.clear();
  static const struct {
    unsigned bit;
    const char* text;
    const char* brief;  // for a message row too narrow for the text
  } names[] = {
      {READ_LOST_UNREAD, "the whole file", "whole file"},
      {READ_LOST_CUT_SHORT, "the part not read", "unread part"},
      {READ_LOST_LONG_LINE, "all from a line too long on", "all from a long line on"},
      {READ_LOST_AFTER_CTRL_Z, "the text after a Ctrl-Z", "text after ^Z"},
      {READ_LOST_NULLS, "NUL bytes", "NULs"},
  };
  for (const auto& n : names) {
    if (!(loss & n.bit)) continue;
    if (!words.empty()) words += ", ";
    words += brief ? n.brief : n.text;
  }
  return words.c_str();
}

// ---- the report

static const char* plural(long n) { return n == 1 ? "" : "s"; }

static void show_counts(const char* name, const ReadState* s) {
  // The CRs of CR-LF ends go with the ends, as a text-mode read drops them.
  long characters = s->taken - crlf_ends(s) + s->incomplete;
  char counts[200];
  int used = snprintf(counts, sizeof counts, " %s%ld line%s, %ld character%s",
                      s->incomplete ? "[Incomplete last line] " : "", s->lines, plural(s->lines),
                      characters, plural(characters));
  size_t at = (size_t)used;
  if (s->nulls && s->non_ascii)
    snprintf(counts + at, sizeof counts - at, " (%ld null, %ld non-ASCII)", s->nulls, s->non_ascii);
  else if (s->non_ascii)
    snprintf(counts + at, sizeof counts - at, " (%ld non-ASCII)", s->non_ascii);
  else if (s->nulls)
    snprintf(counts + at, sizeof counts - at, " (%ld null)", s->nulls);
  show_formatted("\"%s\"%s", fit_name(name, 2 + (int)strlen(counts)), counts);
}

// "name" and a note, as the file message shows them.
static void show_note(const char* name, const char* note) {
  show_formatted("\"%s\" %s", fit_name(name, 3 + (int)strlen(note)), note);
}

static void report(const char* name, const ReadState* s) {
  static std::string problem;
  read_problem = nullptr;
  if (got_interrupt || s->interrupted) {
    got_interrupt = 0;
    read_problem = "Interrupt";
    show_note(name, read_problem);
  } else if (s->out_of_memory) {
    // The allocator's message stays.
    read_problem = "no memory";
  } else if (s->read_error) {
    problem = std::string("Read error: ") + strerror(s->read_error);
    read_problem = problem.c_str();
    show_note(name, read_problem);
  } else if (s->too_long) {
    read_problem = "Line too long";
    show_note(name, read_problem);
  } else {
    show_counts(name, s);
  }
}

// ---- reading

static void make_current(const char* name) {
  char* copy = save_string(name);
  if (!copy) return;
  // The alternate name may be the very same text handed over; it stays.
  // The new name is in place before the old one goes: the emergency save
  // may read it from a signal handler at any moment.
  char* old = current_file_name;
  current_file_name = copy;
  if (old != alternate_file_name) free(old);
}

// Links the detached lines first..last in after `after`, in one step.
static void link_lines_after(TextLine* after, TextLine* first, TextLine* last) {
  first->prev = after;
  last->next = after->next;
  after->next->prev = last;
  after->next = first;
  line_list_version++;
}

static int read_open_file(OwnedFd fd, const struct stat* st, const char* name, const Position* after,
                          int insert_only, void (*before_link)()) {
  int was_empty = buffer_empty();
  TextLine* empty = was_empty ? buf_first.line : nullptr;
  ReadState s = {};
  s.last = after->line;
  // A whole-or-nothing read collects its lines between sentinels of its
  // own, out of the buffer, and links them in only once the read is
  // complete: whatever ends the program meanwhile finds the buffer as it
  // was.
  TextLine detached_head = {}, detached_end = {};
  int detached = insert_only == READ_INSERT_WHOLE;
  if (detached) {
    detached_head.next = &detached_end;
    detached_end.prev = &detached_head;
    s.last = &detached_head;
  }
  s.origin = s.last;
  s.may_exit = !insert_only && was_empty && !buffer_changed;
  Loader l = {};
  l.fd = fd.get();
  l.regular = S_ISREG(st->st_mode);
  load(&l, &s, l.regular ? (size_t)st->st_size + 1 : FIRST_BLOCK);
  if (l.block) release_bulk_text(l.block);
  if (!insert_only) remember_edited_file(name, fd.get());
  fd.reset();
  int stopped = s.interrupted || s.out_of_memory || s.read_error;
  if (stopped) s.loss |= READ_LOST_CUT_SHORT;
  last_read_loss = s.loss;
  report(name, &s);
  if (detached) {
    if (stopped || s.too_long) {
      take_back_lines(&detached_head, s.last);
      return READ_FAILED;
    }
    if (before_link) before_link();
    if (s.last != &detached_head) link_lines_after(after->line, detached_head.next, s.last);
  }
  // The line ends are the file's: written back as they were read. (A last
  // line without an end says nothing; an empty file leaves `return` be.)
  if (!insert_only && s.lines > 0) param_table[P_RETURN].value = crlf_ends(&s) > 0;
  if (empty && s.lines > 0) drop_empty_line(empty);
  // Lines read in before the first line make a new first line.
  buf_first = {buf_head.line->next, 0};
  // The lines read into an empty buffer have their keys already.
  if (!empty || s.lines == 0) renumber_lines();
  // A buffer holding part of a file read in with :r must not go back over
  // that file either, unless the edited file's own record is there already.
  // (The filter's output file is its own and goes at once.)
  if (!insert_only || (insert_only == 1 && s.loss && !read_stopped_early)) set_lossy_record(s.loss, name);
  if (!insert_only) choose_text_encoding(s.non_ascii > 0);
  return READ_OPENED;
}

// Opens the file without waiting (a FIFO with no writer yet would block
// the open). Gives the descriptor, or none with the cause in *error.
static OwnedFd open_file(const char* name, struct stat* st, int* error) {
  if (pc_fault("open-read")) {
    *error = EACCES;
    return OwnedFd();
  }
  OwnedFd fd(open(dos_host_name(dos_file_name(name)), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = errno;
    return fd;
  }
  *error = fstat(fd.get(), st) != 0 ? errno : S_ISDIR(st->st_mode) ? EISDIR : 0;
  if (*error) fd.reset();
  return fd;
}

static int not_a_file(int error) { return error == ENOENT || error == ENOTDIR; }

// A FIFO is not opened to find out: a writer waiting for it would write
// into the pipe, and its bytes would go when the probe closes it. The read
// itself tells what goes wrong with a FIFO or a device.
int can_read_file(const char* name) {
  HeapBlock<char> expanded(expand_env_copy(name));
  if (!expanded) return READ_FAILED;
  struct stat st;
  int error = 0;
  if (stat(dos_host_name(dos_file_name(expanded.get())), &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (S_ISREG(st.st_mode))
    open_file(expanded.get(), &st, &error);  // (closed at once)
  int result = !error ? READ_OPENED : not_a_file(error) ? READ_NO_FILE : READ_FAILED;
  if (result == READ_FAILED) show_note(expanded.get(), strerror(error));
  return result;
}

int read_file(const char* name, const Position* after, int insert_only, void (*before_link)()) {
  read_problem = nullptr;
  HeapBlock<char> owned_name(expand_env_copy(name));
  const char* expanded = owned_name.get();
  if (!expanded) {
    // The allocator has told; the file may well be there.
    read_problem = "no memory";
    last_read_loss = READ_LOST_UNREAD;
    if (!insert_only) {
      set_lossy_record(READ_LOST_UNREAD, nullptr);
      remember_edited_file(nullptr, -1);
    }
    return READ_FAILED;
  }
  if (!insert_only) {
    set_lossy_record(0, nullptr);
    make_current(expanded);
  }
  struct stat st;
  int error;
  OwnedFd fd = open_file(expanded, &st, &error);
  if (!fd.valid()) {
    if (!insert_only) remember_edited_file(expanded, -1);
    int result = not_a_file(error) ? READ_NO_FILE : READ_FAILED;
    last_read_loss = 0;
    if (!insert_only) choose_text_encoding(0);
    if (result == READ_FAILED) {
      // It is there but cannot be read: the empty buffer must never be
      // written back over it.
      read_problem = strerror(error);
      last_read_loss = READ_LOST_UNREAD;
      show_note(expanded, read_problem);
      if (!insert_only) set_lossy_record(READ_LOST_UNREAD, expanded);
    }
    return result;
  }
  show_file_message("");
  return read_open_file(std::move(fd), &st, expanded, after, insert_only, before_link);
}

// ---- "$" references

// The shortest run after `start` that names a set variable: gives its value
// and the run's length, or null when no run does.
static const char* find_variable(const std::string& text, size_t start, size_t* length) {
  std::string name;
  for (size_t at = start; at < text.size() && text[at] != '='; at++) {
    name += text[at];
    if (const char* value = getenv(name.c_str())) {
      *length = name.size();
      return value;
    }
  }
  return nullptr;
}

// Expands in place, one reference at a time; room 0 means no limit. On
// failure the text stays as far as it was expanded.
static int expand_text(std::string& text, size_t room) {
  size_t from = 0;
  for (int substitutions = 0;; substitutions++) {
    size_t dollar = text.find('$', from);
    if (dollar == std::string::npos) return 0;
    if (substitutions == MAX_SUBSTITUTIONS) return -1;
    size_t length = 0;
    const char* value = find_variable(text, dollar + 1, &length);
    if (!value) return -1;
    size_t rest = text.size() - (dollar + 1 + length);
    if (room && strlen(value) + rest + 1 + dollar > room) return -1;
    text.replace(dollar, 1 + length, value);
    from = dollar;
  }
}

int expand_env_names(char* text, int room) {
  if (room <= 0) return -1;
  std::string expanded = text;
  int result = expand_text(expanded, (size_t)room);
  if (expanded.size() + 1 > (size_t)room) return -1;
  memcpy(text, expanded.c_str(), expanded.size() + 1);
  return result;
}

char* expand_env_copy(const char* text) {
  std::string expanded = text;
  expand_text(expanded, 0);
  return save_string(expanded.c_str());
}

// ---- names for the system

// On this host the name is handed over as given: the eight-plus-three form
// would open another file than the one named.
const char* dos_file_name(const char* name) {
  static std::string result;
  result = name;
  return result.c_str();
}

void show_file_message(const char* note) {
  const char* name = current_file_name ? current_file_name : "";
  show_formatted("\"%s\" %s", fit_name(name, 3 + (int)strlen(note)), note);
  console_flush();
}
