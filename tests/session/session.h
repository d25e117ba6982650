// Runs peltix end to end through peltix-session, in a fresh process and a
// fresh temporary folder, and reads back what the screen showed.
//
// peltix-session writes its dump (--screen FILE) as:
//   "-- screen ROWS COLUMNS";
//   ROWS lines, one per screen row, trailing blanks removed, code page 437 glyphs
//     above 127 and below 32 as UTF-8;
//   "-- cursor ROW COL";
//   "-- exit STATUS" or "-- keys ran out";
//   "-- bells N"            BEL characters sounded;
//   "-- delays A,B,..."     every delay in milliseconds, in order (empty: none);
//   with --attrs: "-- attrs" and one line per row of two hex digits a cell.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Session {
  // Input.
  std::vector<std::string> args;                 // peltix arguments
  std::string keys;                              // key notation, e.g. "iabc<Esc>:wq<CR>"
  std::map<std::string, std::string> files;      // written into the folder first
  std::map<std::string, std::string> env;        // added to the environment
  std::string machine = "ibm";                   // or "ti"
  bool attrs = false;
  // The run may end without a screen dump: killed by a signal, or ended
  // from inside a signal handler.
  bool may_die = false;
  bool typeahead = false;                        // the keys count as typed ahead
  long long file_size_limit = 0;                 // RLIMIT_FSIZE in bytes; 0: none
  // Called with the editor's process id while it runs (before it is waited
  // for): a test can watch its files or signal it meanwhile.
  std::function<void(pid_t)> while_running;

  // Output, filled by run().
  std::vector<std::string> rows;
  std::vector<std::string> attr_rows;
  int cursor_row = -1, cursor_col = -1;
  bool exited = false;   // false: the keys ran out
  int exit_status = -1;
  int process_exit = -1;  // peltix-session's own exit status; -1 when killed
  int killed_by = 0;      // the signal that ended it; 0 none
  long bells = 0;
  std::vector<int> delays;
  std::string out, err;  // the editor's own standard output and error
  std::string dir;       // the temporary folder (kept until the Session dies)

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // Runs the session; gives false (and a gtest failure) when peltix-session
  // itself failed or a sanitizer reported an error.
  bool run();
  // The common case: edit the file f holding text, typing the keys.
  bool edit(const std::string& text, const std::string& keys) {
    args = {"f"};
    files["f"] = text;
    this->keys = keys;
    return run();
  }

  // Helpers on the result.
  std::string row(int r) const { return r < (int)rows.size() ? rows[r] : std::string(); }
  std::string bottom() const { return rows.empty() ? std::string() : rows.back(); }
  std::string screen() const;              // all rows joined with "\n"
  std::string file(const std::string& name) const;  // contents after the run; "<missing>" if none
  bool file_exists(const std::string& name) const;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// Helpers shared by the session tests.

// "line 1\n" ... "line n\n".
inline std::string numbered(int n) {
  std::string text;
  for (int i = 1; i <= n; i++) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Screen flashes: with vbell (the default) every bell is a 100 ms flash.
inline long flashes(const Session& s) { return std::count(s.delays.begin(), s.delays.end(), 100); }

// Every bell, sounded or flashed.
inline long rings(const Session& s) { return s.bells + flashes(s); }

// The text rows up to the first "~" row, joined with "\n".
inline std::string text_of(const Session& s) {
  std::string text;
  for (size_t r = 0; r + 1 < s.rows.size() && s.rows[r] != "~"; r++) {
    if (r) text += "\n";
    text += s.rows[r];
  }
  return text;
}
