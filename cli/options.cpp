// cli/options: a table of options turned into getopt_long's, and what it finds checked and
// handed on.
#include "cli/options.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace melodi::cli {
namespace {

// Help's first column, for the option; what it cannot hold puts the help on a line of its own.
constexpr std::size_t kLabelWidth = 30;
// No line of help passes this column, as in a terminal of 80.
constexpr std::size_t kLineWidth = 79;

// getopt_long gives back kLongBase + n for the long option at row n.
constexpr int kLongBase = 256;

// The rows one parse knows, the program's own first, as getopt_long wants them.
struct Table {
  std::vector<const Option*> rows;
  std::vector<option> longs;
  std::string shorts;
  std::vector<int> counts; // how often each row with a value was given
};

// ordering is getopt's: '+' stops at the first argument that is no option, '-' hands each on
// in its place. The ':' after it has a missing value told apart from an unknown option.
Table make_table(char ordering, std::span<const Option> options) {
  Table table;
  table.shorts = {ordering, ':'};
  auto add = [&table](const Option& row) {
    const int has_value = row.value_optional     ? optional_argument
                          : row.value != nullptr ? required_argument
                                                 : no_argument;
    const int code = kLongBase + static_cast<int>(table.rows.size());
    table.longs.push_back({row.name, has_value, nullptr, code});
    table.rows.push_back(&row);
    if (row.short_name == '\0') return;
    table.shorts += row.short_name;
    if (row.value != nullptr) table.shorts += row.value_optional ? "::" : ":";
  };
  for (const Option& row : kProgramOptions)
    add(row);
  for (const Option& row : options)
    add(row);
  table.longs.push_back({nullptr, 0, nullptr, 0});
  table.counts.assign(table.rows.size(), 0);
  return table;
}

std::string long_name(const Option& row) {
  return std::string("--") + row.name;
}

// The row of a short option; rows.size() when none has that name.
std::size_t short_row(const Table& table, int name) {
  const auto found = std::find_if(table.rows.begin(), table.rows.end(),
                                  [&](const Option* row) { return row->short_name == name; });
  return static_cast<std::size_t>(found - table.rows.begin());
}

// The name the long option getopt_long has just found was given by, without "--" and any
// "=VALUE". getopt_long takes any abbreviation that names one option only, which the program
// does not: it would make names of its own.
std::string_view given_name(char** argv) {
  const bool value_apart = optarg != nullptr && optarg == argv[optind - 1];
  const std::string_view given = argv[optind - (value_apart ? 2 : 1)] + 2;
  return given.substr(0, given.find('='));
}

// What getopt_long refused (got '?': unknown, or a value for a flag; ':' a value missing).
std::string refusal(int got, char** argv, const Table& table) {
  if (optopt >= kLongBase) {
    const Option& row = *table.rows[static_cast<std::size_t>(optopt - kLongBase)];
    return long_name(row) + (got == ':' ? " needs a value" : " takes no value");
  }
  if (optopt != 0) {
    const std::size_t row = short_row(table, optopt);
    if (got == ':' && row < table.rows.size())
      return long_name(*table.rows[row]) + " needs a value";
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  }
  const std::string_view given = argv[optind - 1];
  return "unknown option '" + std::string(given.substr(0, given.find('='))) + "'";
}

bool is_whole_number(const char* text) {
  return *text != '\0' &&
         std::all_of(text, text + std::strlen(text), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional value given as the next argument ("-j 8"): taken when it is a whole number.
void take_value_apart(int got, int argc, char** argv, const Table& table) {
  if (got == '?' || got == ':' || got == 1 || optarg != nullptr || optind >= argc) return;
  const std::size_t n =
      got >= kLongBase ? static_cast<std::size_t>(got - kLongBase) : short_row(table, got);
  if (n < table.rows.size() && table.rows[n]->value_optional && is_whole_number(argv[optind]))
    optarg = argv[optind++];
}

// One option getopt_long found: the program's own set in parsed, any other handed to taker.
std::string take_one(int got, char** argv, Table& table, OptionTaker* taker,
                     ParsedOptions& parsed) {
  if (got == '?' || got == ':') return refusal(got, argv, table);
  const std::size_t n =
      got >= kLongBase ? static_cast<std::size_t>(got - kLongBase) : short_row(table, got);
  const Option& row = *table.rows[n];
  if (got >= kLongBase && given_name(argv) != row.name)
    return "unknown option '--" + std::string(given_name(argv)) + "'";
  if (row.value != nullptr && ++table.counts[n] > 1)
    return long_name(row) + " given more than once";
  switch (row.id) {
  case OptionId::kHelp: parsed.help = true; return {};
  case OptionId::kVersion: parsed.version = true; return {};
  case OptionId::kQuiet: parsed.settings.quiet = true; return {};
  case OptionId::kVerbose: parsed.settings.verbose = true; return {};
  default: break;
  }
  std::string error = taker->take(row.id, row.value != nullptr ? optarg : nullptr);
  return error.empty() ? error : long_name(row) + ": " + error;
}

// Every option of argv by table, the first usage error kept in parsed; where getopt_long
// stopped.
int parse(int argc, char** argv, Table& table, OptionTaker* taker, ParsedOptions& parsed) {
  opterr = 0;
  optind = 0; // getopt_long starts afresh, at argv[1]
  for (;;) {
    optarg = nullptr;
    optopt = 0;
    const int got = getopt_long(argc, argv, table.shorts.c_str(), table.longs.data(), nullptr);
    if (got == -1) return optind;
    take_value_apart(got, argc, argv, table);
    std::string error =
        got == 1 ? taker->take_argument(optarg) : take_one(got, argv, table, taker, parsed);
    if (parsed.error.empty()) parsed.error = std::move(error);
  }
}

} // namespace

std::string OptionTaker::take_argument(const char* argument) {
  return std::string("unexpected argument '") + argument + "'";
}

int parse_program_options(int argc, char** argv, ParsedOptions& parsed) {
  Table table = make_table('+', {});
  return parse(argc, argv, table, nullptr, parsed);
}

void parse_command_options(int argc, char** argv, std::span<const Option> options,
                           OptionTaker& taker, ParsedOptions& parsed) {
  Table table = make_table('-', options);
  for (int n = parse(argc, argv, table, &taker, parsed); n < argc; ++n) {
    std::string error = taker.take_argument(argv[n]);
    if (parsed.error.empty()) parsed.error = std::move(error);
  }
}

void print_option_help(std::span<const Option> options, std::ostream& out) {
  for (const Option& row : options) {
    if (row.help == nullptr) continue;
    std::string label =
        row.short_name == '\0' ? "    " : std::string{'-', row.short_name, ',', ' '};
    label += long_name(row);
    if (row.value != nullptr)
      label.append(row.value_optional ? "[=" : "=")
          .append(row.value)
          .append(row.value_optional ? "]" : "");
    print_help_line(label, row.help, out);
  }
}

// label in a column of its own (help on a line of its own when label fills it), then help
// broken between words so that no line passes kLineWidth.
void print_help_line(std::string_view label, std::string_view help, std::ostream& out) {
  const std::size_t width = label.size() + 2;
  out << "  " << label;
  if (width + 2 > kLabelWidth)
    out << "\n" << std::string(kLabelWidth, ' ');
  else
    out << std::string(kLabelWidth - width, ' ');
  std::size_t column = kLabelWidth;
  while (!help.empty()) {
    const std::size_t end = help.find(' ');
    const std::string_view word = help.substr(0, end);
    if (column > kLabelWidth && column + 1 + word.size() > kLineWidth) {
      out << "\n" << std::string(kLabelWidth, ' ');
      column = kLabelWidth;
    } else if (column > kLabelWidth) {
      out << ' ';
      ++column;
    }
    out << word;
    column += word.size();
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
  }
  out << "\n";
}

std::string take_whole_number(const char* value, long min, long max, long& number) {
  char* end = nullptr;
  errno = 0;
  const long taken = std::strtol(value, &end, 0);
  if (end == value || *end != '\0' || errno == ERANGE || taken < min || taken > max) {
    return std::string(value) + " is not a whole number from " + std::to_string(min) + " to " +
           std::to_string(max);
  }
  number = taken;
  return {};
}

std::string take_file_name(const char* value, std::string& name) {
  if (*value == '\0') return "an empty name names no file";
  name = value;
  return {};
}

std::string take_choice(const char* value, std::span<const std::string_view> choices,
                        std::size_t& index) {
  for (index = 0; index < choices.size(); ++index) {
    const std::string_view choice = choices[index];
    if (choice.size() == std::strlen(value) &&
        strncasecmp(choice.data(), value, choice.size()) == 0)
      return {};
  }
  std::string error = std::string(value) + " is not one of ";
  for (const std::string_view choice : choices)
    error.append(choice == choices.front() ? "" : ", ").append(choice);
  return error;
}

} // namespace melodi::cli
