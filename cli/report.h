// cli/report: the texts and pictures the command line shows for a decoded tune.
//
// Offers, in namespace melodi::cli:
//   TextPlace                 a place in a text: line and column, both counted from 1
//   place_of(text, offset)    the place of the 0-based byte offset; an offset past the end
//                             is taken as the end, and the end of a text that ends in line
//                             breaks as the end of its last line
//   warning_picture(file, text, offset, code, message)
//                             "FILE:LINE:COL: warning: MESSAGE [CODE]", then the text's line
//                             and a caret line under the place, each ended by '\n'
//   note_line(file, text, offset, message)
//                             "FILE:LINE:COL: note: MESSAGE" and '\n', for what explains the
//                             warnings before it
//   print_file_warning(text)  "melodi: warning: TEXT" on standard error; nothing for ""
//   Failure                   one failure: the tune it befell (its name; "" for a failure of
//                             the run, that no tune has), what failed (the system's own text
//                             and code, where it has them, as they stand), the cause in the
//                             user's terms and the way out ("" where there is none)
//   failure_line(failure)     "NAME: WHAT: CAUSE: WAY OUT", each part left out that is ""
//   report_failure(failure)   "melodi: error: " and failure_line on standard error: the one
//                             place every command reports a failure
//   finish_output(status)     status once standard output is flushed; 1, with an error that
//                             says why, when any of it could not be written; a reader that went
//                             away ends the run quietly, with kBrokenPipe
//   reader_gone(output)       whether output is "-", standard output, and a pipe that nobody
//                             reads any more: a write that failed there ends the run quietly
//   kBrokenPipe               141, the status of a run whose reader went away, as a shell
//                             tells a program that SIGPIPE ended
//   Json                      whether a command prints --json: kNone, not at all; kLines, one
//                             object a line (JSON Lines), for one tune as for many
//   print_json(object, out)   object on one line, and a line break
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace melodi::cli {

struct TextPlace {
  std::size_t line;
  std::size_t column;
};

TextPlace place_of(std::string_view text, std::size_t offset);

std::string warning_picture(std::string_view file, std::string_view text, std::size_t offset,
                            int code, std::string_view message);

std::string note_line(std::string_view file, std::string_view text, std::size_t offset,
                      std::string_view message);

void print_file_warning(std::string_view text);

struct Failure {
  std::string tune;
  std::string what;
  std::string cause;
  std::string way_out;
};

std::string failure_line(const Failure& failure);
void report_failure(const Failure& failure);

inline constexpr int kBrokenPipe = 128 + 13; // SIGPIPE's number on every Linux
int finish_output(int status);
bool reader_gone(const std::string& output);

enum class Json { kNone, kLines };

void print_json(const nlohmann::ordered_json& object, std::ostream& out);

} // namespace melodi::cli
