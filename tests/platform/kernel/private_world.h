// tests/platform/kernel/private_world: a scratch world for the user's private folder.
//
// Offers, in namespace melodi::test:
//   PrivateWorld            while it lives: XDG_RUNTIME_DIR unset, TMPDIR naming tmp, and the
//                           shared root (set_shared_root) a scratch folder, so that nothing of
//                           the machine's /tmp is touched; everything is put back and the
//                           scratch folders removed at its end
//   set(name, value)        sets a variable for the world's life; unset(name) removes it
//   private_path()          where private_folder() makes the folder without XDG_RUNTIME_DIR
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/kernel/private_folder.h"

namespace melodi::test {

class PrivateWorld {
public:
  PrivateWorld() : old_root_(kernel::set_shared_root(root.string())) {
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(tmp);
    unset("XDG_RUNTIME_DIR");
    set("TMPDIR", tmp.string());
  }
  ~PrivateWorld() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    kernel::set_shared_root(old_root_);
    std::filesystem::remove_all(base);
  }
  PrivateWorld(const PrivateWorld&) = delete;
  PrivateWorld& operator=(const PrivateWorld&) = delete;

  void set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
  }
  std::filesystem::path private_path() const {
    return root / ("melodi-" + std::to_string(geteuid()));
  }

  const std::filesystem::path base = std::filesystem::path(::testing::TempDir()) /
                                     ("melodi-private-world-" + std::to_string(getpid()));
  const std::filesystem::path root = base / "root";
  const std::filesystem::path tmp = base / "tmp";

private:
  void save(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::string old_root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace melodi::test
