// cli/serve_command: "melodi serve", the playground page on 127.0.0.1. It serves the folder
// web/ of the program's data folder (cli/control_host.h; where the build puts the page and its
// WebAssembly module; the variable MELODI_WEB_ROOT names another, as the tests do) and the
// SoundFont at
// /soundfont.sf2, prints the address once it listens, and runs until SIGINT or SIGTERM, which
// end every connection before the program exits with 130 or 143.
#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/player.h"
#include "cli/report.h"
#include "cli/serve/web_server.h"
#include "cli/serve/web_site.h"
#include "cli/streams.h"
#include "cli/unique_fd.h"

namespace melodi::cli {
namespace {

using serve::kSoundFontPath;
using serve::WebServer;
using serve::WebSite;

constexpr int kDefaultPort = 8000;

// SIGINT and SIGTERM, blocked in this thread and in every thread started after, and read from
// a descriptor instead, so the server's loop sees them beside its connections.
class StopSignals {
public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &set_, nullptr) == 0)
      fd_ = UniqueFd(signalfd(-1, &set_, SFD_CLOEXEC));
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int fd() const { return fd_.get(); }
  // The signal that came; 0 when none can be read.
  int received() const {
    signalfd_siginfo info{};
    const bool read_one = read(fd_.get(), &info, sizeof info) == sizeof info;
    return read_one ? static_cast<int>(info.ssi_signo) : 0;
  }

private:
  sigset_t set_{};
  UniqueFd fd_;
};

std::string web_folder() {
  if (const char* named = std::getenv("MELODI_WEB_ROOT"); named != nullptr && *named != '\0')
    return named;
  return (data_folder() / "web").string();
}

// Says what will answer 404 for want of its file: the whole page, or the SoundFont.
void warn_of_missing(const std::string& folder, const std::string& soundfont) {
  if (access(folder.c_str(), R_OK | X_OK) != 0) {
    stderr_stream() << "melodi: warning: " << folder << ": " << std::strerror(errno)
                    << ": the page is not there; only " << kSoundFontPath << " is served\n";
  }
  const UniqueFd file(open(soundfont.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) {
    stderr_stream() << "melodi: warning: " << soundfont << ": " << std::strerror(errno) << ": "
                    << kSoundFontPath << " is not served\n";
  }
}

void report_listen_error(int port, int error) {
  stderr_stream() << "melodi: error: ";
  if (error == EADDRINUSE)
    stderr_stream() << "port " << port << " of 127.0.0.1 is taken; choose another with --port\n";
  else
    stderr_stream() << "cannot listen on 127.0.0.1:" << port << ": " << std::strerror(error)
                    << "\n";
}

constexpr Option kOptions[] = {
    {OptionId::kPort, '\0', "port", "N",
     "the port to listen on (default: 8000); 0 lets the system choose"},
    {OptionId::kSoundFont, '\0', "soundfont", "FILE", "the SoundFont served as /soundfont.sf2"},
};

class ServeCommand final : public Command {
public:
  explicit ServeCommand(const Settings& settings) : settings_(settings) {}

  std::string take(OptionId option, const char* value) override {
    if (option == OptionId::kPort) return take_whole_number(value, 0, 65535, port_);
    return take_file_name(value, soundfont_);
  }

  int run() override {
    // A SoundFont the user named is served or refused, never left to answer 404.
    if (Failure refused; refuse_named_soundfont(soundfont_, refused)) {
      report_failure(refused);
      return kExitError;
    }
    const StopSignals signals;
    if (signals.fd() < 0) {
      stderr_stream() << "melodi: error: the stop signals cannot be caught: "
                      << std::strerror(errno) << "\n";
      return kExitError;
    }
    int error = 0;
    const std::unique_ptr<WebServer> server = WebServer::open(static_cast<uint16_t>(port_), error);
    if (server == nullptr) {
      report_listen_error(port_, error);
      return kExitError;
    }
    const std::string folder = web_folder();
    const std::string soundfont = page_soundfont(soundfont_);
    if (!settings_.quiet) warn_of_missing(folder, soundfont);
    const WebSite site(folder, soundfont, server->port());
    stdout_stream() << "http://127.0.0.1:" << server->port() << "/" << std::endl;
    if (!stdout_stream()) {
      stderr_stream() << "melodi: error: standard output could not be written\n";
      return kExitError;
    }
    if (!server->run(site, signals.fd(), error)) {
      stderr_stream() << "melodi: error: the server stopped: " << std::strerror(error) << "\n";
      return kExitError;
    }
    return kExitSignalBase + signals.received();
  }

private:
  const Settings& settings_;
  int port_ = kDefaultPort;
  std::string soundfont_;
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<ServeCommand>(settings);
}

} // namespace

const CommandEntry kServeCommand{
    "serve", "serve the playground page on 127.0.0.1", nullptr, false, nullptr, kOptions, make};

} // namespace melodi::cli
