// cli/report: the information texts, and the warning picture with its caret.
#include "cli/report.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/streams.h"

namespace melodi::cli {
namespace {

// Where offset is shown: an offset past the end is the end, and the end of a text that ends in
// line breaks (which the decoder skips) is shown where its last line ends, not on a line of
// its own after it.
std::size_t shown_offset(std::string_view text, std::size_t offset) {
  if (offset < text.size()) return offset;
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  return end;
}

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

// "FILE:LINE:COL: " for the place of offset.
std::string place_prefix(std::string_view file, std::string_view text, std::size_t offset) {
  TextPlace place = place_of(text, offset);
  std::string prefix(file);
  prefix.append(":").append(std::to_string(place.line)).append(":");
  return prefix.append(std::to_string(place.column)).append(": ");
}

} // namespace

TextPlace place_of(std::string_view text, std::size_t offset) {
  offset = shown_offset(text, offset);
  auto lines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
  return {static_cast<std::size_t>(lines) + 1, offset - line_begin(text, offset) + 1};
}

// The caret line copies every tab of the shown line before the place, so that a terminal
// that expands tabs puts the caret under the character it names, and gives a character
// written in several UTF-8 bytes one space, not one per byte.
std::string warning_picture(std::string_view file, std::string_view text, std::size_t offset,
                            int code, std::string_view message) {
  offset = shown_offset(text, offset);
  std::size_t begin = line_begin(text, offset);
  std::size_t end = line_end(text, begin);
  std::string picture = place_prefix(file, text, offset);
  picture.append("warning: ")
      .append(message)
      .append(" [")
      .append(std::to_string(code))
      .append("]\n");
  picture.append(text.substr(begin, end - begin)).append("\n");
  for (char c : text.substr(begin, offset - begin)) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (!continuation) picture.push_back(c == '\t' ? '\t' : ' ');
  }
  picture.append("^\n");
  return picture;
}

std::string note_line(std::string_view file, std::string_view text, std::size_t offset,
                      std::string_view message) {
  return place_prefix(file, text, offset).append("note: ").append(message).append("\n");
}

void print_file_warning(std::string_view text) {
  if (!text.empty()) stderr_stream() << "melodi: warning: " << text << "\n";
}

std::string failure_line(const Failure& failure) {
  std::string line;
  for (const std::string* part : {&failure.tune, &failure.what, &failure.cause, &failure.way_out})
    if (!part->empty()) line.append(line.empty() ? "" : ": ").append(*part);
  return line;
}

void report_failure(const Failure& failure) {
  stderr_stream() << "melodi: error: " << failure_line(failure) << "\n";
}

static_assert(kBrokenPipe == kExitSignalBase + SIGPIPE);

// poll tells a writer that the pipe has no reader with POLLERR, whenever the write that found
// it out failed.
bool reader_gone(const std::string& output) {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return output == "-" && poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

// stdout_stream() writes into stdout's buffer, so one flush writes what is left of both. A write
// that failed before, when the buffer was full, leaves the stream's error set, its reason gone.
// A reader that has gone away (head has read its lines) ends the run quietly, as the signal it
// would have had ends other programs.
int finish_output(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && std::ferror(stdout) == 0 && stdout_stream_good()) return status;
  if (reason == EPIPE || reader_gone("-")) return kBrokenPipe;
  stderr_stream() << "melodi: error: cannot write standard output"
                  << (flushed ? std::string() : std::string(": ") + std::strerror(reason)) << "\n";
  return kExitError;
}

void print_json(const nlohmann::ordered_json& object, std::ostream& out) {
  out << object.dump() << "\n";
}

} // namespace melodi::cli
