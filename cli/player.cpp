// cli/player: plays a request. It sets up the outputs the platform plays into (the audio
// device or a sound file, behind the gate that the signals work, with the speaker driver and
// the FluidSynth sequencer on it), then gives the tune to a control instance: DeviceType, Wait,
// Text, then "Play". Without Wait the message loop runs until Done. A stop signal (SIGINT or
// SIGTERM) closes the gate at once, which silences either device, and the loop then sends
// "Stop", so the control releases its device and its temporary file before the program ends;
// one that comes before the play has begun (the signals are caught before the audio device is
// probed) ends the run without a play. Ctrl-Z (SIGTSTP) holds the gate, and with it the pacing
// of either device, for as long as the program is stopped: continued, the tune goes on where
// it stopped.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/player.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "control/published.h"
#include "platform/audio/device.h"
#include "platform/audio/gate.h"
#include "platform/audio/relay.h"
#include "platform/audio/sound_file.h"
#include "platform/kernel/output_file.h"
#include "platform/kernel/private_folder.h"
#include "platform/maths.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/mmsystem/sequencer.h"
#include "platform/sound/call_log.h"
#include "platform/sound/speaker.h"

namespace melodi::cli {
namespace {

volatile std::sig_atomic_t g_signal = 0;        // the SIGINT or SIGTERM that asked us to stop
std::atomic<audio::GateSink*> g_gate = nullptr; // closed by that signal, held by SIGTSTP
std::atomic<int> g_handlers = 0;                // handlers at work on g_gate

static_assert(std::atomic<audio::GateSink*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void catch_signal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void on_stop_signal(int signal) {
  g_signal = signal;
  ++g_handlers;
  if (audio::GateSink* gate = g_gate.load()) gate->close();
  --g_handlers;
}

// Holds the gate, stops the program as the shell asked (SIGTSTP raised again with its own
// action) and, once the program is continued, lets the gate go on.
void on_pause_signal(int) {
  const int saved_errno = errno;
  ++g_handlers;
  audio::GateSink* gate = g_gate.load();
  if (gate != nullptr) gate->hold();
  sigset_t pause;
  sigemptyset(&pause);
  sigaddset(&pause, SIGTSTP);
  catch_signal(SIGTSTP, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &pause, nullptr);
  raise(SIGTSTP); // the program stops here until it is continued
  pthread_sigmask(SIG_BLOCK, &pause, nullptr);
  catch_signal(SIGTSTP, on_pause_signal);
  if (gate != nullptr) gate->release();
  --g_handlers;
  errno = saved_errno;
}

// Caught before the audio device is probed, so that no stop signal is lost while it is.
void catch_play_signals() {
  catch_signal(SIGINT, on_stop_signal);
  catch_signal(SIGTERM, on_stop_signal);
  catch_signal(SIGTSTP, on_pause_signal);
}

// The gate that the signals work while it exists; a stop signal that came before closes it at
// once. A handler on another thread may still be at work on the gate as it goes: it is waited
// for.
class SignalGate {
public:
  explicit SignalGate(audio::GateSink& gate) {
    g_gate = &gate;
    if (g_signal != 0) gate.close();
  }
  ~SignalGate() {
    g_gate = nullptr;
    while (g_handlers.load() != 0)
      std::this_thread::yield();
  }
  SignalGate(const SignalGate&) = delete;
  SignalGate& operator=(const SignalGate&) = delete;
};

int stopped_by_signal() {
  return kExitSignalBase + g_signal;
}

// The sound file's format: the one --format names, else the one the file's extension names,
// WAV for a name without one ("-", a device, a FIFO); nullopt for an extension that names none.
std::optional<audio::FileFormat> file_format(const PlayRequest& request) {
  if (!request.format.empty()) return audio::format_named(request.format);
  if (std::filesystem::path(request.out_path).extension().empty()) return audio::FileFormat::kWav;
  return audio::format_of(request.out_path);
}

// Whether the play will be on the sequencer: the device asked for, which must be able to play
// (else failure says why), or the control's own choice, the sequencer wherever its SoundFont
// can be read. A SoundFont the user named is used or refused, never passed over for the
// speaker: only the system's want of one lets the speaker play, and a line says so.
bool plays_on_sequencer(const PlayRequest& request, const std::string& soundfont,
                        Failure& failure) {
  if (request.device == Device::kSpeaker) return false;
  if (refuse_named_soundfont(request.soundfont, failure)) return true;
  const std::string unreadable = mmsystem::soundfont_problem(soundfont);
  if (request.device == Device::kDefault) {
    if (!unreadable.empty() && !request.quiet)
      stderr_stream() << "melodi: no SoundFont at " << mmsystem::kSystemSoundFont << " or "
                      << mmsystem::kDefaultSoundFont
                      << ": playing on the speaker (name one with --soundfont)\n";
    return unreadable.empty();
  }
  if (const std::string why = mmsystem::sequencer_problem(soundfont); !why.empty())
    failure.what = "the sequencer cannot play: " + why;
  return true;
}

// The sink the request asks for: a sound file (null and an error when it cannot be made) or
// the audio device (with a notice when there is none).
std::unique_ptr<audio::Sink> open_sink(const PlayRequest& request, audio::FileFormat format,
                                       int channels, audio::SoundFileSink*& file,
                                       std::string& error) {
  if (!request.out_path.empty()) {
    const std::string path = file_name_of(request.out_path);
    auto sink = audio::SoundFileSink::create(path, {format, request.rate, channels}, error);
    file = sink.get();
    return sink;
  }
  std::string notice;
  auto device = audio::open_device(request.rate, channels, notice);
  if (!notice.empty() && !request.quiet) stderr_stream() << "melodi: " << notice << "\n";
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

// A time as minutes, seconds and tenths: 1:05.3.
std::string clock_text(double seconds) {
  const int64_t tenths = round_half_away(seconds * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths % 600 / 10, tenths % 10);
  return text;
}

// One line of progress on standard error, only where it is a terminal: the time played and the
// tune's length, rewritten in place when it changes. The rest of the line is cleared with an
// escape code where the terminal takes them, overwritten with blanks where it is dumb.
class Progress {
public:
  explicit Progress(bool asked) {
    if (!asked || !isatty(STDERR_FILENO)) return;
    const char* term = std::getenv("TERM");
    dumb_ = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    on_ = true;
  }
  bool on() const { return on_; }

  void show(double played, double total) {
    const std::string line =
        "playing " + clock_text(std::min(played, total)) + " / " + clock_text(total);
    if (line == shown_) return;
    const size_t left_over = shown_.size() > line.size() ? shown_.size() - line.size() : 0;
    std::fprintf(stderr, "\r%s%s", line.c_str(),
                 dumb_ ? std::string(left_over, ' ').c_str() : "\x1b[K");
    std::fflush(stderr);
    shown_ = line;
  }

  void clear() {
    if (dumb_)
      std::fprintf(stderr, "\r%s\r", std::string(shown_.size(), ' ').c_str());
    else
      std::fputs("\r\x1b[K", stderr);
  }

private:
  bool on_ = false;
  bool dumb_ = false;
  std::string shown_; // the line last shown
};

// The devices a play may be on, and the gate they play through.
struct Outputs {
  audio::GateSink& gate;
  sound::Speaker& speaker;
  mmsystem::Sequencer& sequencer;
};

// Sets the device, Wait and Text, then plays: with Wait the command returns at the end,
// otherwise the loop runs until Done or a stop signal, which sends "Stop". A device asked for
// that the control does not take is an error in host_error, and nothing plays.
Outcome play_on(Control& control, const PlayRequest& request, Outputs outputs,
                std::string& host_error) {
  if (request.device != Device::kDefault) {
    const char* name = request.device == Device::kSpeaker ? "Speaker" : "Sequencer";
    (void)control.set("DeviceType", name);
    if (control.text("DeviceType") != name) {
      host_error = std::string("the control would not take the ") + name;
      return control.outcome();
    }
  }
  (void)control.set("Wait", request.wait ? -1 : 0);
  (void)control.set_text(request.tune.text);
  const auto start = std::chrono::steady_clock::now();
  const auto held_at_start = outputs.gate.held();
  Outcome outcome = control.command("Play");
  if (outcome.error != 0 || request.wait) return outcome;
  Progress progress(request.progress);
  const double total = control.text("DeviceType") == "Sequencer"
                           ? outputs.sequencer.sequence_seconds()
                           : outputs.speaker.run_seconds();
  control.run_until_done([&] {
    if (progress.on()) {
      const auto played =
          std::chrono::steady_clock::now() - start - (outputs.gate.held() - held_at_start);
      progress.show(std::chrono::duration<double>(played).count(), total);
    }
    return g_signal != 0;
  });
  if (progress.on()) progress.clear();
  if (g_signal != 0) (void)control.command("Stop");
  return outcome;
}

void report(const Outcome& outcome, const std::string& host_error, const PlayRequest& request) {
  const std::string_view text(request.tune.text.c_str());
  if (request.json != Json::kNone)
    print_json(
        with_output(outcome_json(request.tune.name, outcome, tracks_json(text, request.tracks)),
                    outcome.error == 0 && host_error.empty() ? request.out_path : ""),
        request.out_path.empty() ? stdout_stream()
                                 : outcome_stream(file_name_of(request.out_path)));
  if (request.verbose) stderr_stream() << outcome_text(outcome);
  if (outcome.error == 0) {
    if (!host_error.empty()) report_failure({request.tune.name, host_error, "", ""});
    return;
  }
  Failure failure = control_failure(request.tune.name, text, request.tracks, outcome.error,
                                    outcome.error_message);
  if (failure.cause.empty()) failure.cause = host_error;
  report_failure(failure);
}

// What the devices know of why the control's Error error came about, where its text does not
// say it: the sound file that failed under the sequencer, a SoundFont there to be read that
// FluidSynth could not load, a speaker that could not start.
std::string cause_of(int16_t error, const audio::SoundFileSink* file, const sound::Speaker& speaker,
                     const std::string& soundfont) {
  if (error == mmsystem::kErrAudioOutput && file != nullptr) return file->error();
  if (error == mmsystem::kErrNoSoundFont && mmsystem::soundfont_problem(soundfont).empty())
    return soundfont + " is there to be read, but FluidSynth could not load it: memory may "
                       "have run out (ulimit -v), or the file is not a whole SoundFont";
  if (error == kErrSpeakerBusy) return speaker.open_problem();
  return {};
}

int fail(const PlayRequest& request, const std::string& error) {
  report_failure({request.tune.name, error, "", ""});
  return kExitError;
}

} // namespace

std::string named_soundfont(const std::string& option) {
  if (!option.empty()) return option;
  const char* variable = std::getenv("MELODI_SOUNDFONT");
  return variable != nullptr ? variable : "";
}

bool refuse_named_soundfont(const std::string& option, Failure& failure) {
  const std::string named = named_soundfont(option);
  const std::string unreadable = named.empty() ? "" : mmsystem::soundfont_problem(named);
  if (unreadable.empty()) return false;
  failure.what = "the SoundFont " + unreadable;
  failure.way_out = option.empty()
                        ? "set MELODI_SOUNDFONT to a SoundFont that can be read, or unset it"
                        : "name a SoundFont that can be read with --soundfont";
  return true;
}

std::string soundfont_file(const std::string& option) {
  if (std::string named = named_soundfont(option); !named.empty()) return named;
  return access(mmsystem::kSystemSoundFont, R_OK) == 0 ? mmsystem::kSystemSoundFont
                                                       : mmsystem::kDefaultSoundFont;
}

std::string page_soundfont(const std::string& option) {
  if (std::string named = named_soundfont(option); !named.empty()) return named;
  return access(mmsystem::kDefaultSoundFont, R_OK) == 0 ? mmsystem::kDefaultSoundFont
                                                        : mmsystem::kSystemSoundFont;
}

// What the plays of a run share, made at the first play and released at the end of the run in
// the reverse order. Each play connects its own output to the relay while it plays.
struct Player::Run {
  Run(const PlayRequest& request, const std::string& soundfont, bool on_sequencer)
      : relay(request.rate, on_sequencer ? 2 : 1), gate(relay, request.gain), signal_gate(gate),
        pacing(request.fast ? audio::Pacing::kFast : audio::Pacing::kRealTime),
        // Only the audio device is one user's at a time; a file takes no lock.
        speaker({&gate, pacing, {}, request.out_path.empty()}), log(&speaker),
        sound_driver(request.trace_path.empty() ? static_cast<sound::Backend&>(speaker) : log),
        sequencer({soundfont, &gate, pacing}), multimedia(sequencer), soundfont(soundfont) {}

  int play(const PlayRequest& request, audio::FileFormat format);

  audio::RelaySink relay;
  audio::GateSink gate;
  const SignalGate signal_gate;
  const audio::Pacing pacing;
  sound::Speaker speaker;
  sound::CallLog log;
  sound::Installation sound_driver;
  mmsystem::Sequencer sequencer;
  mmsystem::Installation multimedia;
  const std::string soundfont; // the sequencer's
};

namespace {

// Connects a play's output to the relay for as long as the connection lasts.
class RelayConnection {
public:
  RelayConnection(audio::RelaySink& relay, audio::Sink& sink) : relay_(relay) {
    relay.connect(&sink);
  }
  ~RelayConnection() { relay_.connect(nullptr); }
  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;

private:
  audio::RelaySink& relay_;
};

} // namespace

Player::Player() = default;
Player::~Player() = default;

int Player::play(const PlayRequest& request) {
  const std::optional<audio::FileFormat> format = file_format(request);
  if (!request.out_path.empty() && !format) {
    report_failure({request.tune.name,
                    request.out_path + ": the extension names no sound file format", "",
                    "name one with --format (wav, flac or ogg)"});
    return kExitUsage;
  }
  if (!set_up_) {
    set_up_ = true;
    setup_failure_ = set_up(request);
  }
  if (!setup_failure_.what.empty()) {
    Failure failure = setup_failure_;
    failure.tune = request.tune.name;
    report_failure(failure);
    return kExitError;
  }
  if (g_signal != 0) return stopped_by_signal();
  return run_->play(request, format.value_or(audio::FileFormat::kWav));
}

// What every play of the run needs; why it cannot be had (the tune left for each play to name),
// or a failure of nothing.
Failure Player::set_up(const PlayRequest& request) {
  catch_play_signals();
  const std::string soundfont = soundfont_file(request.soundfont);
  Failure refused{"", "", "", ""};
  const bool on_sequencer = plays_on_sequencer(request, soundfont, refused);
  if (!refused.what.empty()) return refused;
  // The user's private folder holds the sequencer's temporary file and the audio device's lock;
  // the speaker into a file needs neither.
  if (on_sequencer || request.out_path.empty()) {
    if (std::string error = kernel::private_folder().error; !error.empty())
      return {"", error, "", ""};
  }
  run_ = std::make_unique<Run>(request, soundfont, on_sequencer);
  return {};
}

// The tune played into its own output: the control goes first, so its device and temporary
// file are released while the output still exists.
int Player::Run::play(const PlayRequest& request, audio::FileFormat format) {
  std::string host_error;
  audio::SoundFileSink* file = nullptr;
  std::unique_ptr<audio::Sink> sink =
      open_sink(request, format, relay.channels(), file, host_error);
  if (sink == nullptr) return fail(request, host_error);
  std::unique_ptr<kernel::OutputFile> trace;
  if (!request.trace_path.empty()) {
    trace = kernel::OutputFile::open(request.trace_path, host_error);
    if (trace == nullptr) return fail(request, host_error);
  }
  log.calls.clear();
  Outcome outcome;
  {
    const RelayConnection connection(relay, *sink);
    ControlHost session;
    Control control(session);
    if (!control.ready()) return fail(request, control.error());
    outcome = play_on(control, request, {gate, speaker, sequencer}, host_error);
    // On the audio device a play with Wait is over once its last tone has been heard; the
    // rests that end the speaker's queue are silence. A file gets every sample.
    if (request.wait && file == nullptr)
      speaker.wait_heard();
    else
      speaker.wait_idle();
  }
  if (trace != nullptr) write_trace(*trace, log.calls, host_error);
  if (g_signal != 0) return stopped_by_signal();
  if (host_error.empty()) host_error = cause_of(outcome.error, file, speaker, soundfont);
  if (outcome.error == 0 && host_error.empty() && file != nullptr &&
      (speaker.sink_failed() || !file->finish()))
    // A failure with no error of the file's own is the speaker's: memory ran out for a tone.
    host_error = file->error().empty() ? "out of memory" : file->error();
  if (!request.quiet && file != nullptr) print_file_warning(file->warning());
  if (!request.quiet && trace != nullptr) print_file_warning(trace->warning());
  const bool failed = outcome.error != 0 || !host_error.empty();
  if (failed && reader_gone(request.out_path)) return kBrokenPipe;
  report(outcome, host_error, request);
  return failed ? kExitError : kExitSuccess;
}

} // namespace melodi::cli
