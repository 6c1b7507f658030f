// cli/player: plays a request. It sets up the outputs the platform plays into (the audio
// device or a WAV file, the speaker driver and the FluidSynth sequencer on that one sink), then
// gives the tune to a control instance: DeviceType, Wait, Text, then "Play". Without Wait the
// message loop runs until Done. A stop signal (SIGINT, SIGTERM or SIGTSTP) closes the sink's gate
// at once, which silences either device, and the loop then sends "Stop", so the control releases
// its device and its temporary file before the program ends; one that comes before the play has
// begun (the signals are caught before the audio device is probed) ends the run without a play.
// After SIGTSTP the program, with everything released, suspends itself as the shell asked, and
// ends when it is continued.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/player.h"
#include "cli/report.h"
#include "cli/session.h"
#include "platform/audio/device.h"
#include "platform/audio/wav.h"
#include "platform/kernel/output_file.h"
#include "platform/kernel/private_folder.h"
#include "platform/mmsystem/sequencer.h"
#include "platform/sound/call_log.h"
#include "platform/sound/speaker.h"
#include "platform/user/clock.h"

namespace melodi::cli {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kExitSignalBase = 128;

// A sink that passes samples on until it is closed, then refuses them and drops what the sink
// behind it still holds. close() may be called from a signal handler.
class GateSink final : public audio::Sink {
public:
  explicit GateSink(audio::Sink& inner) : inner_(inner) {}
  int sample_rate() const override { return inner_.sample_rate(); }
  bool write(const float* data, size_t n) override {
    if (!closed_.load()) return inner_.write(data, n);
    if (!drained_.exchange(true)) inner_.discard_pending();
    return false;
  }
  void discard_pending() override { inner_.discard_pending(); }
  void close() { closed_.store(true); }

private:
  audio::Sink& inner_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> drained_{false};
};

static_assert(std::atomic<bool>::is_always_lock_free);

volatile std::sig_atomic_t g_signal = 0; // the SIGINT, SIGTERM or SIGTSTP that asked us to stop
std::atomic<GateSink*> g_gate = nullptr; // closed by that signal

static_assert(std::atomic<GateSink*>::is_always_lock_free);

void on_stop_signal(int signal) {
  g_signal = signal;
  if (GateSink* gate = g_gate.load()) gate->close();
}

// Caught before the audio device is probed, so that no stop signal is lost while it is.
void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGTSTP, &action, nullptr);
}

// The gate that the stop signals close while it exists; a signal that came before closes it
// at once.
class SignalGate {
public:
  explicit SignalGate(GateSink& gate) {
    g_gate = &gate;
    if (g_signal != 0) gate.close();
  }
  ~SignalGate() { g_gate = nullptr; }
  SignalGate(const SignalGate&) = delete;
  SignalGate& operator=(const SignalGate&) = delete;
};

// The exit status after a stop signal; a suspension asked for by SIGTSTP happens first.
int stopped_by_signal() {
  if (g_signal == SIGTSTP) {
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
  }
  return kExitSignalBase + g_signal;
}

// The sink the request asks for: a WAV file (null and an error when it cannot be made) or the
// audio device (with a notice when there is none).
std::unique_ptr<audio::Sink> open_sink(const PlayRequest& request, audio::WavSink*& wav,
                                       std::string& error) {
  if (!request.wav_path.empty()) {
    auto file = audio::WavSink::create(request.wav_path, kSampleRate, error);
    wav = file.get();
    return file;
  }
  std::string notice;
  auto device = audio::open_device(kSampleRate, notice);
  if (!notice.empty() && !request.quiet) std::cerr << "melodi: " << notice << "\n";
  return device;
}

// The trace of the sound-driver calls, one JSON array a line, written whole.
bool write_trace(kernel::OutputFile& file, const std::vector<sound::SoundCall>& calls,
                 std::string& error) {
  std::string text;
  for (const sound::SoundCall& call : calls)
    text += sound::to_json(call) + "\n";
  if (file.write(text.data(), text.size()) && file.commit()) return true;
  error = file.error();
  return false;
}

// Shows the seconds played on one line of the terminal, rewritten as the tune plays.
void show_progress(double seconds) {
  std::fprintf(stderr, "\rplaying %6.1f s ", seconds);
  std::fflush(stderr);
}

void clear_progress() {
  std::fputs("\r\x1b[K", stderr);
}

// Sets the device, Wait and Text, then plays: with Wait the command returns at the end,
// otherwise the loop runs until Done or a stop signal, which sends "Stop".
Outcome play(Control& control, const PlayRequest& request, bool progress) {
  if (request.device != Device::kDefault)
    (void)control.set("DeviceType", request.device == Device::kSpeaker ? "Speaker" : "Sequencer");
  (void)control.set("Wait", request.wait ? -1 : 0);
  (void)control.set_text(request.tune.text);
  const user::Millis start = user::clock().now();
  Outcome outcome = control.command("Play");
  if (outcome.error != 0 || request.wait) return outcome;
  control.run_until_done([&] {
    if (progress) show_progress(std::chrono::duration<double>(user::clock().now() - start).count());
    return g_signal != 0;
  });
  if (progress) clear_progress();
  if (g_signal != 0) (void)control.command("Stop");
  return outcome;
}

void report(const Outcome& outcome, const std::string& host_error, const PlayRequest& request) {
  if (request.json) {
    const std::string_view text(request.tune.text.c_str());
    std::cout << outcome_json(request.tune.name, outcome, tracks_json(text, request.tracks)).dump(2)
              << "\n";
  }
  if (request.verbose) std::cerr << outcome_text(outcome);
  if (!host_error.empty()) std::cerr << "melodi: error: " << host_error << "\n";
  if (outcome.error != 0)
    std::cerr << "melodi: error: " << outcome.error_message << " [" << outcome.error << "]\n";
}

} // namespace

// Everything a play needs, made in order and released in the reverse order: the control goes
// first, so its device and temporary file are released while the outputs still exist.
int play(const PlayRequest& request) {
  catch_stop_signals();
  std::string host_error = kernel::private_folder().error; // either device needs the folder
  if (!host_error.empty()) {
    std::cerr << "melodi: error: " << host_error << "\n";
    return 1;
  }
  audio::WavSink* wav = nullptr;
  std::unique_ptr<audio::Sink> sink = open_sink(request, wav, host_error);
  if (sink == nullptr) {
    std::cerr << "melodi: error: " << host_error << "\n";
    return 1;
  }
  std::unique_ptr<kernel::OutputFile> trace;
  if (!request.trace_path.empty()) {
    trace = kernel::OutputFile::open(request.trace_path, host_error);
    if (trace == nullptr) {
      std::cerr << "melodi: error: " << host_error << "\n";
      return 1;
    }
  }
  GateSink gate(*sink);
  const SignalGate signal_gate(gate);
  const audio::Pacing pacing = request.fast ? audio::Pacing::kFast : audio::Pacing::kRealTime;
  sound::Speaker speaker({&gate, pacing, {}});
  sound::CallLog log(&speaker);
  sound::Installation sound_driver(
      request.trace_path.empty() ? static_cast<sound::Backend&>(speaker) : log);
  mmsystem::Sequencer sequencer({request.soundfont, &gate, pacing});
  mmsystem::Installation multimedia(sequencer);

  if (g_signal != 0) return stopped_by_signal();
  Outcome outcome;
  {
    Session session;
    Control control(session);
    if (!control.ready()) {
      std::cerr << "melodi: error: " << control.error() << "\n";
      return 1;
    }
    outcome = play(control, request, request.progress && isatty(STDERR_FILENO));
    speaker.wait_idle();
  }
  if (trace != nullptr) write_trace(*trace, log.calls, host_error);
  if (g_signal != 0) return stopped_by_signal();
  if (outcome.error == 0 && host_error.empty() && wav != nullptr &&
      (speaker.sink_failed() || !wav->finish()))
    // A failure with no error of the file's own is the speaker's: memory ran out for a tone.
    host_error = wav->error().empty() ? "out of memory" : wav->error();
  if (!request.quiet && wav != nullptr) print_file_warning(wav->warning());
  if (!request.quiet && trace != nullptr) print_file_warning(trace->warning());
  report(outcome, host_error, request);
  return outcome.error == 0 && host_error.empty() ? 0 : 1;
}

} // namespace melodi::cli
