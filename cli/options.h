// cli/options: the options of the program and of its commands, parsed by getopt_long from one
// table a command keeps, which gives its help as well.
//
// Offers, in namespace melodi::cli:
//   Settings                 the program-wide options (-q, -v), read when a command runs
//   OptionId                 every option of the program and its commands
//   Option                   one row of a table: its id, short name ('\0': none), long name,
//                            the word help shows for its value with what it takes (null: a
//                            flag), its help (null: hidden) and whether the value may be left
//                            out (then taken from the next argument only when that is a whole
//                            number, as in "-j 8"; the taker is given null without one)
//   kProgramOptions          the program's own options: -h,--help, --version, -q, -v
//   OptionTaker              what a command does with an option or argument the parse finds:
//                            a usage error's text, or "" when it takes it
//   ParsedOptions            the settings, whether --help or --version was asked, and the
//                            first usage error ("" when none)
//   parse_program_options(argc, argv, parsed)
//                            the program's own options, up to the first argument that is none
//                            (the command's name), whose index it returns (argc: none)
//   parse_command_options(argc, argv, options, taker, parsed)
//                            a command's arguments (argv[0] its name): options and arguments
//                            in any order, only arguments after "--"; the program's own
//                            options are taken among them. Names in full, never abbreviated;
//                            an option with a value given once at most
//   print_option_help(options, out)
//                            each option that is not hidden, as GNU programs list theirs:
//                            "  -o, --output=FILE   help" ("      --json" without a short name)
//   print_help_line(label, help, out)
//                            one entry of help: label in a column of its own, then help,
//                            broken between words to stay within 79 columns
//   take_whole_number(value, min, max, number)
//                            value as a whole number from min to max, as strtol reads one
//                            (decimal, 0x hexadecimal, 0 octal)
//   take_file_name(value, name)
//                            value as the name of a file or folder; an empty one is refused, as
//                            it names none
//   take_choice(value, choices, index)
//                            the index of value among choices, whatever its case
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace melodi::cli {

struct Settings {
  bool quiet = false;   // no warnings on standard error
  bool verbose = false; // the control's outcome on standard error, also on success
};

enum class OptionId {
  kHelp,
  kVersion,
  kQuiet,
  kVerbose,
  kText,
  kFile,
  kOutput,
  kOldOutput,
  kDir,
  kJobs,
  kJson,
  kStrict,
  kDevice,
  kFormat,
  kRate,
  kGain,
  kWait,
  kSoundFont,
  kTraceSound,
  kPort,
};

struct Option {
  OptionId id;
  char short_name;
  const char* name;
  const char* value;
  const char* help;
  bool value_optional = false;
};

inline constexpr Option kProgramOptions[] = {
    {OptionId::kHelp, 'h', "help", nullptr, "show this help and exit"},
    {OptionId::kVersion, '\0', "version", nullptr, "show the version and exit"},
    {OptionId::kQuiet, 'q', "quiet", nullptr, "show no warnings"},
    {OptionId::kVerbose, 'v', "verbose", nullptr, "show the control's outcome, also on success"},
};

class OptionTaker {
public:
  // value is null for a flag.
  virtual std::string take(OptionId option, const char* value) = 0;
  // An argument that is no option; refused unless the command takes arguments.
  virtual std::string take_argument(const char* argument);

protected:
  ~OptionTaker() = default;
};

struct ParsedOptions {
  Settings settings;
  bool help = false;
  bool version = false;
  std::string error;
};

int parse_program_options(int argc, char** argv, ParsedOptions& parsed);
void parse_command_options(int argc, char** argv, std::span<const Option> options,
                           OptionTaker& taker, ParsedOptions& parsed);

void print_option_help(std::span<const Option> options, std::ostream& out);
void print_help_line(std::string_view label, std::string_view help, std::ostream& out);

std::string take_whole_number(const char* value, long min, long max, long& number);
template <typename Number>
std::string take_whole_number(const char* value, long min, long max, Number& number) {
  long taken = 0;
  std::string error = take_whole_number(value, min, max, taken);
  if (error.empty()) number = static_cast<Number>(taken);
  return error;
}

std::string take_file_name(const char* value, std::string& name);

std::string take_choice(const char* value, std::span<const std::string_view> choices,
                        std::size_t& index);

} // namespace melodi::cli
