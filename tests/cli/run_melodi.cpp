// tests/cli/run_melodi: spawns melodi with its standard streams on files in a fresh directory.
#include "tests/cli/run_melodi.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace melodi::test {

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process's environment with env's variables put in place of those of the same name.
std::vector<std::string> environment_with(const Environment& env) {
  std::vector<std::string> result;
  for (char** var = environ; *var != nullptr; ++var) {
    std::string text = *var;
    bool replaced = false;
    for (const std::string& set : env)
      replaced = replaced || text.substr(0, text.find('=') + 1) == set.substr(0, set.find('=') + 1);
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), env.begin(), env.end());
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts)
    result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

Running::Running(const std::vector<std::string>& args, const std::string& input,
                 const Environment& env, const std::string& terminal) {
  std::string in = streams_.write("stdin", input).string();
  std::string out = (streams_.path() / "stdout").string();
  std::string err = (streams_.path() / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (terminal.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  else
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);

  std::vector<std::string> argv_text{MELODI_BIN};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = environment_with(env);
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);
  // In a process group of its own, as a shell with job control starts a command: the group
  // has a parent outside it, so a stop signal stops it (one sent to an orphaned group is
  // dropped).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  int spawned = posix_spawn(&pid_, MELODI_BIN, &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " MELODI_BIN);
}

RunResult Running::finish() {
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) throw std::runtime_error("waitpid failed");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(streams_.path() / "stdout"),
          read_bytes(streams_.path() / "stderr")};
}

RunResult run_melodi(const std::vector<std::string>& args, const std::string& input,
                     const Environment& env) {
  return Running(args, input, env).finish();
}

} // namespace melodi::test
