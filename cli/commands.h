// cli/commands: the commands of melodi.
//
// Offers, in namespace melodi::cli:
//   Command                a command being set up: its options and arguments taken as the
//                          parse finds them (cli/options), then run() gives the exit status (0
//                          success, 1 the command failed or, for check and under --strict, the
//                          tune has a problem, 2 a usage error, 128 + the signal that
//                          stopped it)
//   CommandEntry           what a command is before it is set up: its name, its line of help,
//                          its arguments' name in help (null: it takes none; many: several)
//                          and help, its options' table, and its maker, which sets it up with
//                          the settings the command reads (they outlive it)
//   k*Command              each command's entry
//   kCommands              every command, in the order help lists them
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "cli/options.h"

namespace melodi::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128; // 128 + the signal that ended the run

class Command : public OptionTaker {
public:
  virtual ~Command() = default;
  virtual int run() = 0;
};

struct CommandEntry {
  std::string_view name;
  const char* summary;
  const char* argument;
  bool many;
  const char* argument_help;
  std::span<const Option> options;
  std::unique_ptr<Command> (*make)(const Settings& settings);
};

extern const CommandEntry kDecodeCommand;
extern const CommandEntry kCheckCommand;
extern const CommandEntry kMidiCommand;
extern const CommandEntry kPlayCommand;
extern const CommandEntry kRenderCommand;
extern const CommandEntry kRollCommand;
extern const CommandEntry kScoreCommand;
extern const CommandEntry kServeCommand;
extern const CommandEntry kAboutCommand;
extern const CommandEntry kHelpCommand;

inline constexpr std::array<const CommandEntry*, 10> kCommands{
    &kDecodeCommand, &kCheckCommand, &kMidiCommand,  &kPlayCommand,  &kRenderCommand,
    &kRollCommand,   &kScoreCommand, &kServeCommand, &kAboutCommand, &kHelpCommand,
};

} // namespace melodi::cli
