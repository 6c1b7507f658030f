// cli/report: the information texts, and the warning picture with its caret.
#include "cli/report.h"

#include <algorithm>
#include <iostream>

namespace melodi::cli {
namespace {

// Where the line that holds offset begins: just after the '\n' before offset, or at 0.
std::size_t line_begin(std::string_view text, std::size_t offset) {
  std::size_t newline = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// Where the line that begins at begin ends: at its '\n' or the text's end, a '\r' just
// before the '\n' left out.
std::size_t line_end(std::string_view text, std::size_t begin) {
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) return text.size();
  return end > begin && text[end - 1] == '\r' ? end - 1 : end;
}

} // namespace

TextPlace place_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto lines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
  return {static_cast<std::size_t>(lines) + 1, offset - line_begin(text, offset) + 1};
}

// The caret line copies every tab of the shown line before the place, so that a terminal
// that expands tabs puts the caret under the character it names, and gives a character
// written in several UTF-8 bytes one space, not one per byte.
std::string warning_picture(std::string_view file, std::string_view text, std::size_t offset,
                            int code, std::string_view message) {
  offset = std::min(offset, text.size());
  TextPlace place = place_of(text, offset);
  std::size_t begin = line_begin(text, offset);
  std::size_t end = line_end(text, begin);
  std::string picture;
  picture.append(file).append(":").append(std::to_string(place.line)).append(":");
  picture.append(std::to_string(place.column)).append(": warning: ");
  picture.append(message).append(" [").append(std::to_string(code)).append("]\n");
  picture.append(text.substr(begin, end - begin)).append("\n");
  for (char c : text.substr(begin, offset - begin)) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continuation) picture.push_back(c == '\t' ? '\t' : ' ');
  }
  picture.append("^\n");
  return picture;
}

void print_file_warning(std::string_view text) {
  if (!text.empty()) std::cerr << "melodi: warning: " << text << "\n";
}

} // namespace melodi::cli
