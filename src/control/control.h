// Main control: program entry and start-up, and the main loop with insert
// and replace mode.
#pragma once
#include "colon/colon.h"
#include "commands/commands.h"
#include "console/console.h"

// ---- start-up
// The editor's entry, called by the programs' main functions (programs/)
// once the host is set. Does not return normally: the editor ends through
// dos_exit().
int peltix_main(int argc, char** argv);
[[noreturn]] void print_usage();

// ---- main loop and insert mode
constexpr int INSERT_RECORD_SIZE = 1024;  // the record's first size; it grows as needed

extern unsigned char* insert_record;
extern int insert_record_length;

[[noreturn]] void edit_loop();
void insert_key(int key);
