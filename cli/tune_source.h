// cli/tune_source: where a command takes its tune from.
//
// Offers, in namespace melodi::cli:
//   TuneSource               a tune's text (bytes as given) and the name messages give it:
//                            the file's name, "<stdin>" or "<text>"
//   TuneInput                one tune to read: a file ("-": standard input), or the text of
//                            --text (file then "<text>")
//   TuneSourceOptions(cmd, many)
//                            adds FILE (several when many), -f FILE (the same; "-": standard
//                            input) and --text TEXT to cmd; with none of them, a standard
//                            input that is not a terminal is read; bound to the object, which
//                            therefore stays where it is made
//   TuneSourceOptions::inputs_or_report()
//                            after parsing: the inputs in order, or nothing (a usage error
//                            written to standard error) when files and --text are both
//                            given, or none is and standard input is a terminal
//   TuneSourceOptions::read_or_report(json, status)
//                            for a command of one tune: that tune read, or nothing, status the
//                            exit status (a usage error for more than one)
//   read(input)              the tune, or an error text and the exit status it gives: a
//                            failure when the file cannot be read, holds a NUL byte (binary) or
//                            is longer than the 65,535 characters Text holds (read no further
//                            than that)
//   read_or_report(input, json, status)
//                            the same, the error written to standard error as
//                            "melodi: error: TEXT" (with json, also as the outcome object on
//                            standard output) and nothing returned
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

struct TuneInput {
  std::string file;
  std::optional<std::string> text;
};

struct SourceResult {
  TuneSource tune;
  std::string error; // empty when the tune was read
  int status;        // the exit status the error gives
};

class TuneSourceOptions {
public:
  explicit TuneSourceOptions(CLI::App& command, bool many = false);
  TuneSourceOptions(const TuneSourceOptions&) = delete;
  TuneSourceOptions& operator=(const TuneSourceOptions&) = delete;

  std::optional<std::vector<TuneInput>> inputs_or_report() const;
  std::optional<TuneSource> read_or_report(bool json, int& status) const;

private:
  std::vector<std::string> arguments_;
  std::string text_;
  std::string file_;
  CLI::Option* argument_option_;
  CLI::Option* text_option_;
  CLI::Option* file_option_;
  CLI::Option* empty_text_option_;
};

SourceResult read(const TuneInput& input);
std::optional<TuneSource> read_or_report(const TuneInput& input, bool json, int& status);

std::vector<std::string> join_text_values(int argc, const char* const* argv);

} // namespace melodi::cli
