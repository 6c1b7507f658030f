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

#include <filesystem>
#include <list>
#include <string>

#include <unistd.h>

#include "platform/kernel/private_folder.h"
#include "tests/tools/scratch.h"

namespace melodi::test {

class PrivateWorld {
public:
  PrivateWorld() {
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(tmp);
    unset("XDG_RUNTIME_DIR");
    set("TMPDIR", tmp.string());
  }
  ~PrivateWorld() {
    while (!variables_.empty()) // the last set first, so that each name gets its first value back
      variables_.pop_back();
    kernel::set_shared_root(old_root_);
  }
  PrivateWorld(const PrivateWorld&) = delete;
  PrivateWorld& operator=(const PrivateWorld&) = delete;

  void set(const std::string& name, const std::string& value) {
    variables_.emplace_back(name, value);
  }
  void unset(const std::string& name) { variables_.emplace_back(name, std::nullopt); }
  std::filesystem::path private_path() const {
    return root / ("melodi-" + std::to_string(geteuid()));
  }

private:
  ScratchFolder scratch_{"private-world"};

public:
  const std::filesystem::path base = scratch_.path();
  const std::filesystem::path root = base / "root";
  const std::filesystem::path tmp = base / "tmp";

private:
  std::string old_root_ = kernel::set_shared_root(root.string());
  std::list<ScopedVariable> variables_; // a list: its objects never move
};

} // namespace melodi::test
