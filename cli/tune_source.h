// cli/tune_source: where a command takes its tune from.
//
// Offers, in namespace melodi::cli:
//   TuneSource               a tune's text (bytes as given) and the name messages give it:
//                            the file's name, "<stdin>" or "<text>"
//   TuneInput                one tune to read: a file ("-": standard input), or the text of
//                            --text (file then "<text>")
//   kTextOption, kFileOption the rows of --text TEXT and -f FILE (the same as FILE; "-":
//                            standard input) in a command's table of options
//   kTuneHelp, kTunesHelp    the help of a command's FILE argument: one tune, or several
//   TuneSourceOptions(many)  takes FILE (several when many), -f FILE and --text TEXT from the
//                            parse (cli/options) of a command; with none of them, a standard
//                            input that is not a terminal is read
//   TuneSourceOptions::inputs_or_report()
//                            after parsing: the inputs in order, or nothing (a usage error
//                            written to standard error) when files and --text are both
//                            given, or none is and standard input is a terminal
//   TuneSourceOptions::input_or_report()
//                            for a command of one tune: that tune's input, or nothing (a
//                            usage error written) as inputs_or_report, and for more than one
//   TuneSourceOptions::read_or_report(json, status)
//                            for a command of one tune: that tune read, or nothing, status the
//                            exit status (a usage error for more than one)
//   TuneCommand(many)        a command that reads tunes: its arguments are the tunes' files,
//                            kept with its --text and -f in source_, which its take() hands
//                            every option it does not take itself
//   read(input)              the tune, or an error text and the exit status it gives: a
//                            failure when the file cannot be read, holds a NUL byte (binary) or
//                            is longer than the 65,535 characters Text holds (read no further
//                            than that). A UTF-8 byte order mark that begins a file is read as
//                            three blanks
//   read_or_report(input, json, status)
//                            the same, the error written to standard error as
//                            "melodi: error: TEXT" (with json, also as the outcome object on
//                            standard output, as json lays it out) and nothing returned
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/report.h"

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

inline constexpr Option kTextOption{OptionId::kText, '\0', "text", "TEXT",
                                    "the tune's notation, taken as it is"};
inline constexpr Option kFileOption{OptionId::kFile, 'f', "file", "FILE", "the same as FILE"};
inline constexpr const char* kTuneHelp = "the tune's file; - for standard input";
inline constexpr const char* kTunesHelp = "the tunes' files; - for standard input";

class TuneSourceOptions {
public:
  explicit TuneSourceOptions(bool many = false) : many_(many) {}

  // --text or -f, as OptionTaker takes them.
  std::string take(OptionId option, const char* value);
  std::string take_argument(const char* argument);

  std::optional<std::vector<TuneInput>> inputs_or_report() const;
  std::optional<TuneInput> input_or_report() const;
  std::optional<TuneSource> read_or_report(Json json, int& status) const;

private:
  bool many_;
  std::vector<std::string> arguments_;
  std::optional<std::string> text_;
  std::optional<std::string> file_;
};

class TuneCommand : public Command {
public:
  std::string take_argument(const char* argument) final { return source_.take_argument(argument); }

protected:
  explicit TuneCommand(bool many) : source_(many) {}
  TuneSourceOptions source_;
};

SourceResult read(const TuneInput& input);
std::optional<TuneSource> read_or_report(const TuneInput& input, Json json, int& status);

} // namespace melodi::cli
