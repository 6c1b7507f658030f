// cli/commands: the commands of melodi.
//
// Offers, in namespace melodi::cli:
//   Settings               the program-wide options, filled in by parsing, read when a command runs
//   Command                a parsed command: run() gives the exit status (0 success, 1 the
//                          command's Error is not 0, 2 a usage error)
//   make_*_command(app, settings)  adds one command to app; settings outlives the command
//   add_*_commands(app, ..., commands)   adds a group of commands to app and to commands
#pragma once

#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

namespace melodi::cli {

struct Settings {
  bool quiet = false; // no warnings on standard error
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

std::unique_ptr<Command> make_decode_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_check_command(CLI::App& app, const Settings& settings);
std::unique_ptr<Command> make_midi_command(CLI::App& app, const Settings& settings);
void add_play_commands(CLI::App& app, const Settings& settings,
                       std::vector<std::unique_ptr<Command>>& commands); // play, render
void add_design_commands(CLI::App& app,
                         std::vector<std::unique_ptr<Command>>& commands); // about, help

} // namespace melodi::cli
