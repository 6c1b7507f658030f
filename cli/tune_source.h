// cli/tune_source: where a command takes its tune from.
//
// Offers, in namespace melodi::cli:
//   TuneSource               a tune's text (bytes as given) and the name messages give it:
//                            the file's name, "<stdin>" or "<text>"
//   TuneSourceOptions(cmd)   adds FILE, -f FILE (the same; "-": standard input) and
//                            --text TEXT to cmd; with none of them, a standard input that is
//                            not a terminal is read;
//                            bound to the object, which therefore stays where it is made
//   TuneSourceOptions::read  after parsing: the tune, or an error text and the exit status it
//                            gives: a usage error when more than one source was given, or
//                            none and standard input is a terminal; a failure when the file
//                            cannot be read, holds a NUL byte (binary) or is longer than the
//                            65,535 characters Text holds (read no further than that)
//   TuneSourceOptions::read_or_report(json, status)
//                            the same, the error written to standard error as
//                            "melodi: error: TEXT" (with json, a failure also as the outcome
//                            object on standard output) and nothing returned
//   join_text_values(argv)   the arguments after the program name, with "--text X" made into
//                            "--text=X" so that a text beginning with '-' is taken as it is
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace melodi::cli {

struct TuneSource {
  std::string text;
  std::string name;
};

struct SourceResult {
  TuneSource tune;
  std::string error; // empty when the tune was read
  int status;        // the exit status the error gives
};

class TuneSourceOptions {
public:
  explicit TuneSourceOptions(CLI::App& command);
  TuneSourceOptions(const TuneSourceOptions&) = delete;
  TuneSourceOptions& operator=(const TuneSourceOptions&) = delete;

  SourceResult read() const;
  std::optional<TuneSource> read_or_report(bool json, int& status) const;

private:
  std::string argument_;
  std::string text_;
  std::string file_;
  CLI::Option* argument_option_;
  CLI::Option* text_option_;
  CLI::Option* file_option_;
  CLI::Option* empty_text_option_;
};

std::vector<std::string> join_text_values(int argc, const char* const* argv);

} // namespace melodi::cli
