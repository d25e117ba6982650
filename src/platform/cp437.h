// Code page 437 as the hosts draw it: each byte of video memory as a Unicode
// character (the glyphs of the PC's character ROM, so the codes below 0x20
// and 0x7F are pictures, and 0x00 and 0xFF are blanks), an ASCII stand-in
// for terminals that cannot show them, and the colours a cell's attribute
// means on the emulated machine.
#pragma once
#include <cstdint>

#include "platform/pc.h"

extern const uint16_t cp437_unicode[256];
extern const char cp437_ascii[257];  // one stand-in per code, NUL-terminated

// The code page 437 byte that shows Unicode character c, or -1 (the
// no-break space has its own code, 0xFF).
int cp437_from_unicode(uint32_t c);

// The code page 437 byte that looks most like Unicode character c: its own
// code, an ASCII stand-in for common punctuation, else '?'.
uint8_t cp437_look_alike(uint32_t c);

// Writes the UTF-8 form of code c into out; gives the number of bytes (1-3).
int cp437_utf8(uint8_t c, char out[4]);

// The CGA attribute (fg bits 0-2, intensity 3, bg 4-6, blink 7) that shows a
// cell's attribute on the given machine. The IBM's attributes are CGA ones;
// the TI's are colour bits 0-2, bit 3 "visible" and bit 4 reverse video.
uint8_t cga_attribute(uint8_t attribute, PcMachine machine);
