// cli/commands: the commands of melodi.
//
// Offers, in namespace melodi::cli:
//   Settings               the program-wide options, filled in by parsing, read when a command runs
//   Command                a parsed command: run() gives the exit status (0 success, 1 the
//                          command failed or, for check and under --strict, the tune has a
//                          problem, 2 a usage error)
//   make_*_command(app, settings)  adds one command to app; settings outlives the command
//   kCommands              every command's name and maker, in the order help lists them
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include <CLI/CLI.hpp>

namespace melodi::cli {

struct Settings {
  bool quiet = false;   // no warnings on standard error
  bool verbose = false; // the control's outcome on standard error, also on success
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

class Command {
public:
  virtual ~Command() = default;
  virtual bool chosen() const = 0;
  virtual int run() = 0;
};

using CommandMaker = std::unique_ptr<Command> (*)(CLI::App& app, const Settings& settings);

std::unique_ptr<Command> make_decode_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_check_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_midi_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_play_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_render_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_about_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_help_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_roll_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_serve_command(CLI::App& app, const Settings& settings);

struct CommandEntry {
  std::string_view name;
  CommandMaker make;
};

inline constexpr std::array<CommandEntry, 9> kCommands{{
    {"decode", make_decode_command},
    {"check", make_check_command},
    {"midi", make_midi_command},
    {"play", make_play_command},
    {"render", make_render_command},
    {"roll", make_roll_command},
    {"serve", make_serve_command},
    {"about", make_about_command},
    {"help", make_help_command},
}};

} // namespace melodi::cli
