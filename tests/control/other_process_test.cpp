// Two host processes and one speaker: while another process's instance plays, this process's
// Play is refused as busy; once that process is killed the system gives the speaker back.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/control/speaker_fixture.h"

extern char** environ;

namespace melodi::test {
namespace {

// The helper program, started with its standard output on a pipe; killed when it goes.
class Holder {
public:
  explicit Holder(const std::string& lock_path) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {MELODI_SPEAKER_HOLDER, MELODI_VBX, lock_path.c_str(), nullptr};
    if (posix_spawn(&pid_, MELODI_SPEAKER_HOLDER, &actions, nullptr, const_cast<char**>(argv),
                    environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
  }
  ~Holder() {
    kill_it();
    if (output_ != nullptr) std::fclose(output_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // The first line the helper wrote, without its newline; empty if it ended first.
  std::string first_line() {
    char line[64] = "";
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return "";
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Kills the helper and waits for it; true when SIGKILL ended it.
  bool kill_it() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    const bool killed =
        waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    pid_ = -1;
    return killed;
  }

private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

using SpeakerElsewhere = SpeakerHostTest;

TEST_F(SpeakerElsewhere, PlayIsBusyWhileAnotherProcessPlaysAndFreeOnceItIsKilled) {
  vb::HCTL hctl = speaker_instance();
  ASSERT_NE(hctl, nullptr);
  ASSERT_EQ(host->set(hctl, "Text", "T240 L16 c d e"), vbhost::Status::ok);

  Holder holder(lock_path);
  ASSERT_EQ(holder.first_line(), "playing");
  ASSERT_EQ(host->set(hctl, "Command", "Play"), vbhost::Status::ok);
  EXPECT_EQ(host->number(hctl, "Error"), 20002);
  EXPECT_EQ(host->text(hctl, "ErrorMessage"),
            "The Speaker Device is currently busy, try again later");
  EXPECT_EQ(host->number(hctl, "Mode"), 525);

  ASSERT_TRUE(holder.kill_it());
  ASSERT_EQ(host->set(hctl, "Command", "Play"), vbhost::Status::ok);
  EXPECT_EQ(host->number(hctl, "Error"), 0);
  EXPECT_EQ(host->number(hctl, "Mode"), 526);
  speaker.wait_idle();
  ASSERT_TRUE(host->run_until([&] { return !host->events.empty(); }, user::Millis(500)));
  EXPECT_EQ(host->events.at(0).args, std::vector<int32_t>{1});
  EXPECT_EQ(entries(temp_dir), 0);
}

} // namespace
} // namespace melodi::test
