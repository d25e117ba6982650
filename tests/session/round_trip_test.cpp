// Real text of the system read and written back: headers, licences,
// documentation and minified scripts, each byte for byte, an end added to
// a last line that had none excepted. Files the editor rightly refuses to
// write back (NUL bytes) must be refused; they and the ones left out are
// counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "session/session.h"

namespace fs = std::filesystem;

namespace {

// Regular files under the folder whose names pass the test, in name order,
// at most `limit` of them; folders that cannot be read are passed over.
std::vector<std::string> files_in(const std::string& folder, bool (*wanted)(const fs::path&), size_t limit,
                                  bool recursive) {
  std::vector<std::string> found;
  std::error_code error;
  auto take = [&](const fs::directory_entry& e) {
    std::error_code e2;
    if (e.is_regular_file(e2) && !e.is_symlink(e2) && wanted(e.path())) found.push_back(e.path().string());
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
      take(*it);
  } else {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) take(*it);
  }
  std::sort(found.begin(), found.end());
  // An even spread over the list rather than its first names.
  if (found.size() > limit) {
    std::vector<std::string> spread;
    for (size_t i = 0; i < limit; i++) spread.push_back(found[i * found.size() / limit]);
    found = spread;
  }
  return found;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool header(const fs::path& p) { return p.extension() == ".h"; }
bool any(const fs::path&) { return true; }
bool plain_doc(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext != ".gz" && ext != ".bz2" && ext != ".xz" && ext != ".png" && ext != ".jpg" && ext != ".gif" &&
         ext != ".pdf" && ext != ".ico" && ext != ".woff" && ext != ".woff2" && ext != ".svgz";
}
bool minified(const fs::path& p) {
  std::string name = p.filename().string();
  return name.size() > 7 && name.compare(name.size() - 7, 7, ".min.js") == 0;
}

// Documentation files with carriage returns, NUL bytes or no line end on
// their last line: the cases the other files seldom have.
std::vector<std::string> unusual_docs(size_t limit) {
  std::vector<std::string> found;
  for (const std::string& path : files_in("/usr/share/doc", plain_doc, 100000, true)) {
    std::error_code error;
    if (fs::file_size(path, error) > (1u << 20) || error) continue;
    std::string data = contents(path);
    if (data.find('\r') != std::string::npos || data.find('\0') != std::string::npos ||
        (!data.empty() && data.back() != '\n'))
      found.push_back(path);
  }
  if (found.size() > limit) found.resize(limit);
  return found;
}

// What :w writes of a file read whole: the file, with a line end added to
// a last line that had none (CR-LF when every line end is one).
std::string written_back(const std::string& data) {
  if (data.empty() || data.back() == '\n') return data;
  size_t feeds = std::count(data.begin(), data.end(), '\n');
  size_t crlf = 0;
  for (size_t at = data.find("\r\n"); at != std::string::npos; at = data.find("\r\n", at + 2)) crlf++;
  return data + (feeds > 0 && crlf == feeds ? "\r\n" : "\n");
}

}  // namespace

TEST(RoundTrip, SystemTextFilesComeBackByteForByte) {
  std::vector<std::string> paths;
  size_t with_cr = 0, without_end = 0;
  for (const auto& group : {files_in("/usr/include", header, 150, false),
                            files_in("/usr/include/linux", header, 60, false),
                            files_in("/usr/share/common-licenses", any, 30, false),
                            files_in("/usr/share/doc", plain_doc, 120, true), unusual_docs(100),
                            files_in("/usr/share/javascript", minified, 10, true),
                            files_in("/usr/lib/node_modules", minified, 5, true)})
    paths.insert(paths.end(), group.begin(), group.end());
  // The time stays bounded: files past 4 MB, or past 40 MB in all, are
  // left out.
  constexpr size_t LARGEST = 4u << 20, ALL = 40u << 20;
  size_t total = 0, checked = 0, refused = 0, left_out = 0;
  for (const std::string& path : paths) {
    std::error_code error;
    size_t size = (size_t)fs::file_size(path, error);
    if (error || size == 0 || size > LARGEST || total + size > ALL) {
      left_out++;
      continue;
    }
    std::string data = contents(path);
    // A Ctrl-Z ends a DOS text file: nothing after it is read.
    if (data.find('\x1A') != std::string::npos) {
      left_out++;
      continue;
    }
    total += size;
    Session s;
    ASSERT_TRUE(s.edit(data, ":w<CR>")) << path;
    if (data.find('\0') != std::string::npos) {
      refused++;
      EXPECT_EQ(s.bottom(), "Not written: \"f\" would lose NUL bytes (use ! to override)") << path;
      EXPECT_TRUE(s.file("f") == data) << path;
      continue;
    }
    checked++;
    with_cr += data.find('\r') != std::string::npos;
    without_end += data.back() != '\n';
    std::string got = s.file("f");
    EXPECT_TRUE(got == written_back(data)) << path << ": " << got.size() << " bytes written, "
                                           << written_back(data).size() << " expected";
    EXPECT_EQ(s.bottom().substr(0, 4), "\"f\" ") << path << ": " << s.bottom();
  }
  std::cout << "round trip: " << checked << " files written back whole (" << with_cr << " with CRs, "
            << without_end << " without a last line end), " << refused << " refused (NUL bytes), " << left_out
            << " left out, " << total << " bytes\n";
  RecordProperty("checked", (int)checked);
  // The system must have enough text for the test to mean something.
  if (checked < 100) GTEST_SKIP() << "only " << checked << " text files found on this system";
}
