// cli/play_command: "melodi play" and "melodi render" on the speaker. The first track of the
// tune is decoded into a Tune record and queued with TunePlay on the real sound driver, which
// plays it into the audio device or a WAV file; the command waits for the end, and Ctrl-C or
// SIGTERM silence the voice at once.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/tune_source.h"
#include "platform/audio/device.h"
#include "platform/audio/wav.h"
#include "platform/sound/call_log.h"
#include "platform/sound/speaker.h"
#include "tune/tune.h"

namespace melodi::cli {
namespace {

constexpr int kSampleRate = 48000;
constexpr int16_t kErrorSuccess = 0;
constexpr int16_t kErrorSpeakerBusy = 20002;
constexpr int16_t kErrorZeroNotes = 20003;
constexpr int kExitSignalBase = 128;

volatile std::sig_atomic_t g_signal = 0; // the SIGINT or SIGTERM that asked us to stop

void on_stop_signal(int signal) {
  g_signal = signal;
}

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

struct PlayRequest {
  bool fast = false; // as fast as the CPU allows, else in real time
  bool wait = false; // no progress line
  bool json = false;
  std::string wav_path;   // empty: the audio device
  std::string trace_path; // empty: no trace
};

struct Outcome {
  int16_t error = kErrorSuccess; // the control's error code
  std::string host_error;        // a problem of the program's own: a file it could not write
  int16_t info_code = 0;
  int16_t info_offset = 0;
};

// Writes text to path through a temporary file beside it, so that path is whole or untouched.
bool write_whole_file(const std::string& path, const std::string& text, std::string& error) {
  const size_t slash = path.rfind('/');
  std::string temp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".melodi-XXXXXX";
  const int fd = mkstemp(temp.data());
  bool ok = fd >= 0;
  if (ok) {
    ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
  }
  if (!ok) error = path + ": the file could not be written";
  return ok;
}

std::string trace_text(const std::vector<sound::SoundCall>& calls) {
  std::string text;
  for (const sound::SoundCall& call : calls)
    text += sound::to_json(call) + "\n";
  return text;
}

// Shows "played / queued" on one line of the terminal, rewritten as the tune plays.
void show_progress(const sound::Progress& progress) {
  std::fprintf(stderr, "\rplaying %6.1f s of %.1f s ", progress.played_seconds,
               progress.queued_seconds);
  std::fflush(stderr);
}

void clear_progress() {
  std::fputs("\r\x1b[K", stderr);
}

// Plays tune on a speaker into sink until it ends or a stop signal comes.
void play_until_done(const Tune& tune, sound::Speaker& speaker, bool progress_line) {
  while (!speaker.wait_idle_for(std::chrono::milliseconds(50))) {
    if (g_signal != 0) {
      tune.TuneStopPlay();
      break;
    }
    if (progress_line) show_progress(speaker.progress());
  }
  if (progress_line) clear_progress();
  win::CloseSound();
}

// Decodes, queues and plays the first track; the WAV file is complete only when all went well.
Outcome play_on_speaker(const TuneSource& source, const PlayRequest& request, bool quiet) {
  Outcome outcome;
  Tune tune(-1);
  tune.TuneInit();
  tune.TuneDecode(source.text.c_str(), nullptr);
  outcome.info_code = tune.TuneGetInfoCode(&outcome.info_offset);
  if (outcome.info_code != 0 && !quiet)
    std::cerr << warning_picture(source.name, source.text, outcome.info_offset, outcome.info_code);
  if (tune.TuneQNoteNum() == 0) {
    outcome.error = kErrorZeroNotes;
    return outcome;
  }

  std::unique_ptr<audio::Sink> sink;
  audio::WavSink* wav = nullptr;
  if (!request.wav_path.empty()) {
    auto file = audio::WavSink::create(request.wav_path, kSampleRate, outcome.host_error);
    if (!file) return outcome;
    wav = file.get();
    sink = std::move(file);
  } else {
    std::string notice;
    sink = audio::open_device(kSampleRate, notice);
    if (!notice.empty() && !quiet) std::cerr << "melodi: " << notice << "\n";
  }

  sound::Speaker speaker(
      {sink.get(), request.fast ? sound::Pacing::kFast : sound::Pacing::kRealTime, {}});
  sound::CallLog log(&speaker);
  sound::Installation installed(request.trace_path.empty() ? static_cast<sound::Backend&>(speaker)
                                                           : log);
  catch_stop_signals();
  if (tune.TunePlay() == 0) {
    win::CloseSound();
    outcome.error = kErrorSpeakerBusy;
  } else {
    play_until_done(tune, speaker, !request.wait && !quiet && isatty(STDERR_FILENO));
  }
  if (!request.trace_path.empty())
    write_whole_file(request.trace_path, trace_text(log.calls), outcome.host_error);
  if (g_signal != 0 || outcome.error != kErrorSuccess || !outcome.host_error.empty())
    return outcome;
  if (wav != nullptr && (speaker.sink_failed() || !wav->finish()))
    outcome.host_error = wav->error();
  return outcome;
}

void report(const Outcome& outcome, bool json) {
  if (json) {
    nlohmann::ordered_json out = {{"error", outcome.error},
                                  {"error_message", error_message(outcome.error)},
                                  {"info_code", outcome.info_code},
                                  {"info_message", info_message(outcome.info_code)},
                                  {"info_offset", outcome.info_offset}};
    std::cout << out.dump(2) << "\n";
  }
  if (!outcome.host_error.empty()) std::cerr << "melodi: error: " << outcome.host_error << "\n";
  if (outcome.error != kErrorSuccess) {
    std::cerr << "melodi: error: " << error_message(outcome.error) << " [" << outcome.error
              << "]\n";
  }
}

class SpeakerCommand final : public Command {
public:
  SpeakerCommand(CLI::App& app, const Settings& settings, bool render)
      : command_(render ? app.add_subcommand("render", "play the tune into a WAV file, fast")
                        : app.add_subcommand("play", "play the tune")),
        source_(*command_), settings_(settings) {
    request_.fast = render;
    request_.wait = render;
    command_->add_option("--device", device_, "the device that plays: speaker")
        ->check(CLI::IsMember({"speaker"}));
    auto* out = command_->add_option(render ? "-o,--out" : "--out", request_.wav_path,
                                     "write the sound to this WAV file");
    if (render) out->required();
    if (!render) command_->add_flag("--wait", request_.wait, "wait quietly until the tune ends");
    command_->add_option("--trace-sound", request_.trace_path,
                         "write every sound-driver call to this file, one JSON array a line");
    command_->add_flag("--json", request_.json, "print the outcome as JSON");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    SourceResult source = source_.read();
    if (!source.error.empty()) {
      std::cerr << "melodi: error: " << source.error << "\n";
      return kExitUsage;
    }
    const Outcome outcome = play_on_speaker(source.tune, request_, settings_.quiet);
    if (g_signal != 0) return kExitSignalBase + g_signal;
    report(outcome, request_.json);
    const bool ok = outcome.error == kErrorSuccess && outcome.host_error.empty();
    return ok ? kExitSuccess : kExitError;
  }

private:
  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  std::string device_ = "speaker";
  PlayRequest request_;
};

} // namespace

void add_speaker_commands(CLI::App& app, const Settings& settings,
                          std::vector<std::unique_ptr<Command>>& commands) {
  commands.push_back(std::make_unique<SpeakerCommand>(app, settings, false));
  commands.push_back(std::make_unique<SpeakerCommand>(app, settings, true));
}

} // namespace melodi::cli
