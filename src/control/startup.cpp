// Program entry and start-up: the command line, the console, the empty
// buffer, the start-up commands of the environment, the first file, the
// initial command.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "control/control.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/host.h"

static const char* start_tag;     // -t tag
static const char* start_search;  // +/pat: the text from the "/" on
static long start_line = -1;      // +[num]: -1 when none was given

void print_usage() {
  fputs("usage: peltix [file ...]\n", stderr);
  fputs("       peltix -t tag\n", stderr);
  fputs("       peltix +[num] file\n", stderr);
  fputs("       peltix +/pat  file\n", stderr);
  dos_exit(1);
}

// The build names itself: the commit and the date it was configured on.
#ifndef PELTIX_BUILD
#define PELTIX_BUILD "unknown build"
#endif

// --help and --version answer on the standard output and end the program
// with status 0, before the terminal is touched; a failed write (a full
// disk, a closed pipe) makes the status 1 so that scripts notice.
[[noreturn]] static void answer_and_exit(const char* text) {
  fputs(text, stdout);
  dos_exit(fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1);
}

static const char HELP_TEXT[] =
    "usage: peltix [file ...]\n"
    "       peltix -t tag\n"
    "       peltix +[num] file\n"
    "       peltix +/pat  file\n"
    "       peltix --help | --version\n"
    "\n"
    "A modal, full-screen text editor.\n"
    "  file ...      edit the files in turn (:n next, :N previous)\n"
    "  -t tag        edit the file that holds tag, as listed in ./tags\n"
    "  +num file     start on line num of file (+ alone: the last line)\n"
    "  +/pat file    start at the first match of the pattern pat in file\n"
    "  --help        show this text\n"
    "  --version     show the version and the build\n"
    "\n"
    "Quit with :q (:q! drops changes), save with :w, save and quit with ZZ;\n"
    "F1 or :help shows the help pages. A file is written back with its own\n"
    "line ends (:set nocr or cr changes them). Environment: EXINIT, LINES,\n"
    "PELTIX_MACHINE, PELTIX_FIXED_SCREEN, COMSPEC, SHELL, TERM, ESCDELAY, HOME.\n"
    "See peltix(1).\n";

// The two long options stand alone as the first argument; every other
// argument that starts with "-" keeps its meaning (or its usage error).
static void answer_long_option(const char* first) {
  if (strcmp(first, "--help") == 0) answer_and_exit(HELP_TEXT);
  if (strcmp(first, "--version") == 0) answer_and_exit("peltix 3.69b (" PELTIX_BUILD ")\n");
}

static void set_first_file(const char* name) {
  current_file_name = save_string(name);
  if (!current_file_name) dos_exit(1);
}

// Leading decimal digits, stopping short of overflow.
static long leading_number(const char* text) {
  long n = 0;
  while (isdigit((unsigned char)*text) && n < COUNT_MAX) n = n * 10 + (*text++ - '0');
  return n;
}

// Only the first argument decides the form; arguments are never reordered.
static void parse_arguments(int argc, char** argv) {
  file_count = 1;
  file_index = 0;
  if (argc < 2) return;
  const char* first = argv[1];
  answer_long_option(first);
  if (first[0] == '-') {
    if (first[1] != 't' || argc < 3) print_usage();
    start_tag = argv[2];
    return;
  }
  if (first[0] == '+') {
    if (first[1] == '/') {
      if (argc < 3) print_usage();
      set_first_file(argv[2]);
      start_search = first + 1;
      return;
    }
    if (first[1] == 0 || isdigit((unsigned char)first[1])) {
      if (argc < 3) print_usage();
      set_first_file(argv[2]);
      start_line = leading_number(first + 1);
      return;
    }
    print_usage();
  }
  set_first_file(first);
  file_list = argv + 1;
  file_count = argc - 1;
}

// EXINIT, with a lines setting from LINES when both are set.
static void run_start_up_commands() {
  const char* exinit = getenv("EXINIT");
  if (!exinit) return;
  std::string command = exinit;
  if (const char* rows = getenv("LINES")) {
    command += " lines=";
    command += rows;
  }
  run_colon_command(command.c_str());
}

static void read_first_file() {
  if (current_file_name) {
    std::string name = current_file_name;
    if (read_file(name.c_str(), &buf_first, 0) == READ_NO_FILE) show_file_message("[New File]");
  } else if (!start_tag) {
    show_message("Empty Buffer");
  }
}

// Whether the text can be typed on the command line as it is: a line end,
// an Escape or a Backspace (a file name from a wildcard can hold any of
// them) would end the line early and run the rest as commands.
static int typeable(const char* text) {
  for (const unsigned char* at = (const unsigned char*)text; *at; at++)
    if (*at < 0x20 || *at == 0x7F) return 0;
  return 1;
}

// Each command is queued as one text, so one too long for the queue is
// left out whole rather than leaving its line end to run alone. A tag or a
// pattern holding a control character is not queued at all.
static void queue_initial_command() {
  if (start_tag) {
    if (typeable(start_tag))
      queue_input((std::string(":ta ") + start_tag + "\n").c_str());
    else
      show_error("The tag holds a control character: not looked up");
  } else if (start_search) {
    if (typeable(start_search))
      queue_input((std::string(start_search) + "\n").c_str());
    else
      show_error("The pattern holds a control character: not searched for");
  } else if (start_line >= 0) {
    if (start_line > 0) queue_number(start_line);
    queue_input("G");
  }
}

int peltix_main(int argc, char** argv) {
  parse_arguments(argc, argv);
  if (file_count > 1) fprintf(stderr, "%d files to edit\n", file_count);
  console_init();
  emergency_save_init();
  if (alloc_screen_images() != 0) {
    fputs("Can't allocate data structures\n", stderr);
    console_restore(1);
  }
  init_buffer();
  clear_display();
  // Text that does not tell (ASCII, a new file) is taken in the locale's
  // encoding unless EXINIT says otherwise.
  param_table[P_UTF8].value = locale_names_utf8();
  run_start_up_commands();
  remember_plain_text_encoding();
  read_first_file();
  side_files_notice();
  set_pc_mark();
  queue_initial_command();
  screen_enabled = 1;
  edit_loop();
}
