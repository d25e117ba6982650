// Reads the emulated screen back as text for unit tests.
#pragma once
#include <string>

#include "platform/pc.h"

// The characters of one screen row, trailing blanks removed.
inline std::string screen_row_text(int row) {
  std::string text;
  for (int c = 0; c < pc_screen.columns; c++) text += (char)pc_cell(row, c).ch;
  return text.erase(text.find_last_not_of(' ') + 1);
}
