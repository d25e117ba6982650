// The terminal's key decoder on any bytes, arriving with any pauses, in each
// encoding and with the key strings of several terminal types learnt.
//
// Input: byte 0 picks the encoding (bits 0-1: UTF-8, Latin-1, KOI8-R, the C
// locale's) and the terminal type whose strings are learnt (bits 2-4);
// bytes 1-3, when byte 0 has bit 5, are a key string of the input's own
// ("\E" and up to two bytes), learnt first as F5. The rest are pieces: a
// head byte, whose low four bits are a length and high bits the pause
// before the piece (none, 10 ms, 100 ms, 1 s, 5 s), then the piece:
//   length 0..12: that many bytes as they are;
//   length 13: the next byte picks a well-formed sequence, built from the
//     bytes after it (see well_formed);
//   length 14: the next byte is one character of the encoding;
//   length 15: the learnt F5 string of the input.
//
// Checked on every input:
//  - every read ends, and consumes a byte or gives a key held back;
//  - a well-formed sequence with long pauses around it is one key, never
//    characters of its own (CSI and SS3, seven-bit and, where the charset
//    has them as controls, eight-bit);
//  - a character of the encoding with pauses around it is that character,
//    whatever its value (0x9B and 0x8F in KOI8-R);
//  - a learnt string with pauses around it is its key, whatever its shape;
//  - a completed key never changes the next: the keys between two long
//    pauses are the same when those bytes are decoded alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal_keys.h"

namespace {

constexpr int DELAY = 25;        // the escape delay
constexpr long LONG_PAUSE = 1000;  // more than the decoder ever waits within a key but a paste's
const long PAUSES[] = {0, 10, 100, 1000, 5000};

struct Byte {
  int value;
  long time;  // when it arrives, in ms
};

// ---- the simulated terminal

std::vector<Byte> stream;
size_t position;
long now;

int source(int timeout_ms) {
  if (position >= stream.size()) {
    if (timeout_ms > 0) now += timeout_ms;
    return -1;
  }
  const Byte& b = stream[position];
  if (b.time <= now || timeout_ms < 0 || b.time <= now + timeout_ms) {
    if (b.time > now) now = b.time;
    position++;
    return b.value;
  }
  now += timeout_ms;
  return -1;
}

// ---- terminal types

struct Capability {
  const char* name;
  const char* text;
};

const Capability XTERM[] = {{"kcuu1", "\033OA"}, {"khome", "\033OH"}, {"kf1", "\033OP"},
                            {"kf11", "\033[23~"}, {"kf13", "\033[1;2P"}, {"kdch1", "\033[3~"},
                            {"ka1", "\033Ow"}, {nullptr, nullptr}};
const Capability RXVT[] = {{"kcuu1", "\033[A"}, {"khome", "\033[7~"}, {"kf1", "\033[11~"},
                           {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kf13", "\033[25~"},
                           {"kDC", "\033[3$"}, {"ka1", "\033Ow"}, {nullptr, nullptr}};
const Capability LINUX[] = {{"kf1", "\033[[A"}, {"kf5", "\033[[E"}, {"kf11", "\033[23~"},
                            {"kf13", "\033[25~"}, {"kb2", "\033[G"}, {nullptr, nullptr}};
const Capability VT52[] = {{"kcuu1", "\033A"}, {"kcud1", "\033B"}, {"kf1", "\033P"},
                           {"ka1", "\033?q"}, {"kf5", "\033?t"}, {nullptr, nullptr}};
const Capability MLTERM[] = {{"ka1", "\033Oq"}, {"ka3", "\033Os"}, {"kb2", "\033Or"},
                             {"kc1", "\033Op"}, {"kc3", "\033On"}, {"kf13", "\033[1;2P"},
                             {"kend", "\033OF"}, {nullptr, nullptr}};
const Capability KONSOLE[] = {{"kf13", "\033O2P"}, {"kf14", "\033O2Q"}, {"khome", "\033OH"},
                              {nullptr, nullptr}};
const Capability TMUX[] = {{"kf1", "\033OP"}, {"khome", "\033[1~"}, {"kend", "\033[4~"},
                           {"kf13", "\033[1;2P"}, {nullptr, nullptr}};
const Capability NONE[] = {{nullptr, nullptr}};
const Capability* const TYPES[8] = {NONE, XTERM, RXVT, LINUX, VT52, MLTERM, KONSOLE, TMUX};
// The terminal type's name, for the rules the decoder takes from it.
const char* const TYPE_NAMES[8] = {nullptr, "xterm", "rxvt-unicode-256color", "linux", "vt52", "mlterm",
                                   "xterm-256color", "tmux-256color"};

std::string own_string;  // the input's own learnt string, or empty
int own_key;             // its key as learnt
int encoding_choice;
int type_choice;

void set_up_decoder() {
  keys_forget();
  keys_set_terminal_type(TYPE_NAMES[type_choice]);
  switch (encoding_choice) {
    case 0: keys_set_encoding(KEYS_UTF8); break;
    case 1: keys_set_encoding(KEYS_SINGLE_BYTE); break;  // Latin-1
    case 2:
      keys_set_encoding(KEYS_SINGLE_BYTE);
      // KOI8-R's letters where the eight-bit introducers would be.
      keys_set_byte(0x9B, 0x2321);
      keys_set_byte(0x8F, 0x2590);
      keys_set_byte(0xC1, 0x0430);
      break;
    case 3: keys_set_encoding(KEYS_ASCII); break;
  }
  if (!own_string.empty()) keys_learn("kf5", own_string.c_str());
  for (const Capability* c = TYPES[type_choice]; c->name; c++) keys_learn(c->name, c->text);
}

// ---- what to check

enum Kind { RAW, SEQUENCE, CHARACTER, LEARNT };

struct Piece {
  Kind kind;
  size_t start, end;  // in the stream
  bool keypad;        // an SS3 sequence: a keypad character may come of it
  int character;      // CHARACTER: the key it must give
};

std::vector<Piece> pieces;

[[noreturn]] void fail(const char* what, size_t at) {
  fprintf(stderr, "peltix fuzz: %s (byte %zu of %zu)\n", what, at, stream.size());
  abort();
}

// A well-formed sequence from the bytes at `in`: its introducer (seven-bit
// CSI or SS3, or eight-bit where the charset has the introducers as
// controls), parameters, intermediates and the final byte.
std::string well_formed(const uint8_t* in, size_t left, size_t* used, bool* ss3) {
  size_t i = 0;
  auto next = [&]() -> int { return i < left ? in[i++] : 0; };
  int shape = next();
  *ss3 = shape & 1;
  std::string s;
  bool eight_bit = (shape & 2) && encoding_choice == 1;
  if (eight_bit)
    s += (char)(*ss3 ? 0x8F : 0x9B);
  else
    s += *ss3 ? "\033O" : "\033[";
  int parameters = (shape >> 2) & 7, intermediates = (shape >> 5) & 3;
  for (int k = 0; k < parameters; k++) s += (char)(0x30 + next() % 16);
  for (int k = 0; k < intermediates; k++) s += (char)(0x20 + next() % 16);
  s += (char)(0x40 + next() % 63);
  *used = i;
  return s;
}

// The UTF-8 form of a character.
std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += (char)c;
  } else if (c < 0x800) {
    s += (char)(0xC0 | (c >> 6));
    s += (char)(0x80 | (c & 0x3F));
  } else {
    s += (char)(0xE0 | (c >> 12));
    s += (char)(0x80 | ((c >> 6) & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  }
  return s;
}

// One character of the encoding from a byte of input: its bytes, and the
// key it must give; false when there is none to check.
bool character(int b, std::string* bytes, int* key) {
  if (encoding_choice == 0) {
    static const uint32_t SOME[] = {0xE9, 0x2551, 0x2321, 0x3B1, 0xA0, 0x20AC, 0x1F600 & 0xFFFF};
    uint32_t c = SOME[b % 7];
    *bytes = utf8(c);
    *key = unicode_key(c);
    return true;
  }
  if (encoding_choice == 2) {
    // KOI8-R: 0x9B, 0x8F and 0xC1 are letters.
    static const int BYTES[] = {0x9B, 0x8F, 0xC1};
    static const uint32_t LETTERS[] = {0x2321, 0x2590, 0x0430};
    *bytes = std::string(1, (char)BYTES[b % 3]);
    *key = unicode_key(LETTERS[b % 3]);
    return true;
  }
  if (encoding_choice == 1 && b >= 0xA0) {
    *bytes = std::string(1, (char)b);
    *key = unicode_key((uint32_t)b);
    return true;
  }
  return false;
}

struct Key {
  int key;
  size_t start;  // stream position when its read began
  bool ahead;    // bytes read ahead were waiting then
  size_t end;    // stream position after it
};

// Decodes the stream from `from` to `to` (the bytes after `to` are not
// there), starting afresh.
std::vector<Key> decode(size_t from, size_t to) {
  std::vector<Byte> all = stream;
  stream.assign(all.begin() + (long)from, all.begin() + (long)to);
  position = 0;
  now = stream.empty() ? 0 : stream[0].time;
  set_up_decoder();
  std::vector<Key> keys;
  size_t reads = 0;
  for (;;) {
    bool ahead = keys_read_ahead();
    if (position >= stream.size() && !ahead) break;
    size_t start = position;
    int key = read_terminal_key(source, DELAY);
    if (++reads > 2 * stream.size() + 4) fail("reads that consume nothing", position);
    keys.push_back({key, start + from, ahead, position + from});
  }
  stream = all;
  return keys;
}

bool plain_character(int key) { return key >= 0 && key < 0x100; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  encoding_choice = data[0] & 3;
  type_choice = (data[0] >> 2) & 7;
  size_t i = 1;
  own_string.clear();
  if ((data[0] & 0x20) && size >= 4) {
    // "\E" and two bytes, never a second Escape or a NUL, nor the start
    // of a sequence (a learnt string that is a sequence's first part would
    // take it from the sequence).
    own_string = "\033";
    for (int k = 0; k < 2; k++) {
      int b = data[1 + k];
      if (b == 0 || b == 0x1B || (k == 0 && (b == '[' || b == 'O'))) b = 'x';
      own_string += (char)b;
    }
    i = 4;
  }
  own_key = -1;
  if (!own_string.empty()) {
    // What the input's own string stands for (the learning may have been
    // refused, or the string be another one's of the terminal type).
    stream.clear();
    for (unsigned char c : own_string) stream.push_back({c, 0});
    std::vector<Key> alone = decode(0, stream.size());
    if (alone.size() == 1) own_key = alone[0].key;
  }
  stream.clear();
  pieces.clear();
  long time = 0;
  while (i < size && stream.size() < 4096) {
    int head = data[i++];
    time += PAUSES[(head >> 4) % 5];
    int length = head & 15;
    Piece piece{RAW, stream.size(), 0, false, 0};
    std::string bytes;
    if (length <= 12) {
      for (int k = 0; k < length && i < size; k++) bytes += (char)data[i++];
    } else if (length == 13) {
      size_t used;
      bool ss3;
      bytes = well_formed(data + i, size - i, &used, &ss3);
      i += used;
      piece.kind = SEQUENCE;
      piece.keypad = ss3;
    } else if (length == 14) {
      int key;
      if (i < size && character(data[i++], &bytes, &key)) {
        piece.kind = CHARACTER;
        piece.character = key;
      }
    } else if (!own_string.empty()) {
      bytes = own_string;
      piece.kind = LEARNT;
    }
    for (unsigned char c : bytes) stream.push_back({c, time});
    piece.end = stream.size();
    pieces.push_back(piece);
  }

  std::vector<Key> keys = decode(0, stream.size());

  // Where a paste began, the bytes after it are text: the checks stop there.
  size_t checked_to = stream.size();
  for (const Key& k : keys)
    if (k.key == PASTE_START || k.key == PASTE_END) {
      checked_to = k.start;
      break;
    }

  auto pause_before = [&](size_t at) {
    return at == 0 || stream[at].time - stream[at - 1].time >= LONG_PAUSE;
  };
  auto pause_after = [&](size_t at) {
    return at >= stream.size() || stream[at].time - stream[at - 1].time >= LONG_PAUSE;
  };

  for (const Piece& p : pieces) {
    if (p.kind == RAW || p.end <= p.start || p.end > checked_to) continue;
    if (!pause_before(p.start) || !pause_after(p.end)) continue;
    const Key* found = nullptr;
    for (const Key& k : keys)
      if (k.start == p.start && !k.ahead) found = &k;
    if (!found) fail("no key begins where a piece begins after a pause", p.start);
    if (found->end != p.end) fail("a piece between pauses is not one key", p.start);
    int key = found->key;
    switch (p.kind) {
      case SEQUENCE: {
        bool keypad_character =
            p.keypad && (key == 13 || key == '*' || key == '+' || key == ',' || key == '-' || key == '/');
        if (plain_character(key) && !keypad_character) fail("a well-formed sequence gave a character", p.start);
        break;
      }
      case CHARACTER:
        if (key != p.character) fail("a character of the encoding gave another key", p.start);
        break;
      case LEARNT:
        if (own_key >= 0 && key != own_key) fail("a learnt string gave another key", p.start);
        break;
      case RAW:
        break;
    }
  }

  // The keys between two long pauses are those of the same bytes alone. A
  // key whose read began on bytes read ahead belongs with the key before.
  std::vector<size_t> starts;  // where each stretch between long pauses begins
  for (size_t at = 0; at < checked_to; at++)
    if (pause_before(at)) starts.push_back(at);
  std::vector<std::vector<int>> stretch_keys(starts.size());
  size_t current = 0;
  for (const Key& k : keys) {
    if (!k.ahead) {
      if (k.start >= checked_to) break;
      while (current + 1 < starts.size() && starts[current + 1] <= k.start) current++;
    }
    if (!starts.empty()) stretch_keys[current].push_back(k.key);
  }
  for (size_t n = 0; n < starts.size(); n++) {
    size_t to = n + 1 < starts.size() ? starts[n + 1] : checked_to;
    std::vector<Key> alone = decode(starts[n], to);
    std::vector<int> apart;
    bool paste = false;
    for (const Key& k : alone) {
      apart.push_back(k.key);
      paste = paste || k.key == PASTE_START || k.key == PASTE_END;
    }
    if (paste) continue;
    if (n + 1 == starts.size() && checked_to < stream.size()) continue;  // cut short by a paste
    if (stretch_keys[n] != apart) {
      if (getenv("PELTIX_FUZZ_SHOW")) {
        for (int k : stretch_keys[n]) fprintf(stderr, "%x ", k);
        fprintf(stderr, "/ ");
        for (int k : apart) fprintf(stderr, "%x ", k);
        fprintf(stderr, "\n");
      }
      fail("a key changed what came after a pause", starts[n]);
    }
  }
  keys_forget();
  return 0;
}
