// cli/play_command: the options of "melodi play" and "melodi render"; cli/player plays.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/output_names.h"
#include "cli/player.h"
#include "cli/problems.h"
#include "cli/render_cost.h"
#include "cli/streams.h"
#include "cli/tune_source.h"
#include "cli/workers.h"
#include "platform/mmsystem/mmsystem.h"

namespace melodi::cli {
namespace {

// Order counts here: take turns index 0 into the sequencer and every other index into the speaker,
// so a new or moved name needs a change there too.
constexpr std::string_view kDevices[] = {"sequencer", "speaker"};
constexpr std::string_view kFormats[] = {"wav", "flac", "ogg"};

constexpr const char* kSoundFontHelp =
    "the sequencer's SoundFont (default: $MELODI_SOUNDFONT, else "
    "/usr/share/sounds/sf2/default-GM.sf2, else /usr/share/sounds/sf2/TimGM6mb.sf2)";
// The help is one literal and has to spell the two default paths out. These checks stop the build
// when a path changes in mmsystem and the help still names the old one.
static_assert(std::string_view(kSoundFontHelp).find(mmsystem::kSystemSoundFont) !=
                  std::string_view::npos &&
              std::string_view(kSoundFontHelp).find(mmsystem::kDefaultSoundFont) !=
                  std::string_view::npos);

// The rows both commands share, each in its place in their tables.
constexpr Option kDeviceOption{OptionId::kDevice, '\0', "device", "DEVICE",
                               "the device that plays: sequencer or speaker"};
// The name -o had before, kept for the scripts that use it.
constexpr Option kOldOutputOption{OptionId::kOldOutput, '\0', "out", "FILE", nullptr};
constexpr Option kFormatOption{
    OptionId::kFormat, '\0', "format", "FORMAT",
    "the sound file's format: wav, flac or ogg (else from its extension)"};
// The range is only text here. The check is the call in take with 8000 and 96000, so change both
// together.
constexpr Option kRateOption{OptionId::kRate, '\0', "rate", "HZ",
                             "samples a second, 8000 to 96000 (default: 48000)"};
constexpr Option kGainOption{OptionId::kGain, '\0', "gain", "G",
                             "a factor from 0 to 10 on every sample (default: 1, the level kept)"};
constexpr Option kSoundFontOption{OptionId::kSoundFont, '\0', "soundfont", "FILE", kSoundFontHelp};
constexpr Option kTraceSoundOption{
    OptionId::kTraceSound, '\0', "trace-sound", "FILE",
    "write every sound-driver call to this file, one JSON array a line"};
constexpr Option kJsonOption{OptionId::kJson, '\0', "json", nullptr, "print the outcome as JSON"};
constexpr Option kStrictOption{OptionId::kStrict, '\0', "strict", nullptr,
                               "treat any problem of the tune as an error"};

// Without rows for -d and -j, dir_ stays empty and jobs_ stays 1 for "melodi play".
constexpr Option kPlayOptions[] = {
    kTextOption,
    kFileOption,
    kDeviceOption,
    {OptionId::kOutput, 'o', "output", "FILE", "write the sound to this file, not to the device"},
    kOldOutputOption,
    kFormatOption,
    kRateOption,
    kGainOption,
    {OptionId::kWait, '\0', "wait", nullptr, "play with Wait: return at the end"},
    kSoundFontOption,
    kTraceSoundOption,
    kJsonOption,
    kStrictOption,
};

// There is no --wait row because the constructor has already set wait for a render. The true that
// ends the jobs row lets -j stand without N, and take is then given null.
constexpr Option kRenderOptions[] = {
    kTextOption,
    kFileOption,
    kDeviceOption,
    {OptionId::kOutput, 'o', "output", "FILE",
     "the sound file to write (.wav, .flac or .ogg; required); - for standard output"},
    kOldOutputOption,
    kFormatOption,
    kRateOption,
    kGainOption,
    kSoundFontOption,
    kTraceSoundOption,
    {OptionId::kDir, 'd', "dir", "DIR", "the folder the sound files go into (NAME.wav)"},
    {OptionId::kJobs, 'j', "jobs", "N",
     "render in N worker processes (1 to 256, no more than the processors this process may use; "
     "all of them without N)",
     true},
    kJsonOption,
    kStrictOption,
};

// A gain from 0 to 10, said so in the message about any other.
std::string take_gain(const char* value, float& gain) {
  char* end = nullptr;
  const double taken = std::strtod(value, &end);
  // An empty value leaves end at value, and "1.5x" leaves it at the x. The range is tested as a
  // negation so that "nan", which strtod reads, is refused as well: every comparison with it is
  // false.
  if (end == value || *end != '\0' || !(taken >= 0 && taken <= 10))
    return std::string("the gain is a factor from 0 to 10, not ") + value;
  gain = static_cast<float>(taken);
  return {};
}

// Gathers the options of one command line into a PlayRequest and plays it, for both commands;
// request_.fast tells a render from a play. The parse calls take for each option, then run checks
// what single options cannot show. From there a play goes through play_one and a render through
// each_tune and render_one, and both end in play_source, which shows the tune's problems and hands
// the request to player_. The request is reused from tune to tune, with out_path, tracks and tune
// replaced for each rendered one.
class PlayCommand final : public TuneCommand {
public:
  // Only a reference to settings is kept, so the object must outlive the command. Its values are
  // read in run, not here.
  PlayCommand(const Settings& settings, bool render) : TuneCommand(render), settings_(settings) {
    request_.fast = render;
    request_.wait = render;
  }

  std::string take(OptionId option, const char* value) override {
    std::size_t choice = 0;
    std::string error;
    switch (option) {
    case OptionId::kDevice:
      error = take_choice(value, kDevices, choice);
      if (error.empty()) request_.device = choice == 0 ? Device::kSequencer : Device::kSpeaker;
      return error;
    case OptionId::kOutput:
    // Both spellings fill the same out_path, so "-o a.wav --out b.wav" would leave just the second
    // name. The count lets usage_problem refuse the pair.
    case OptionId::kOldOutput: ++outputs_; return take_file_name(value, request_.out_path);
    case OptionId::kFormat:
      request_.format = value; // as given, in whichever case
      // The index is not needed, only the check. The spelling goes on into the output's name: with
      // --format FLAC, x.mld is rendered into x.FLAC.
      return take_choice(value, kFormats, choice);
    case OptionId::kRate: return take_whole_number(value, 8000, 96000, request_.rate);
    case OptionId::kGain: return take_gain(value, request_.gain);
    case OptionId::kWait: request_.wait = true; return {};
    case OptionId::kSoundFont: return take_file_name(value, request_.soundfont);
    case OptionId::kTraceSound: return take_file_name(value, request_.trace_path);
    case OptionId::kDir: return take_file_name(value, dir_);
    case OptionId::kJobs:
      // "-j" alone takes the number of usable cores, while "-j 8" goes through the range check and
      // gives 8.
      if (value == nullptr) jobs_ = usable_cores();
      return value == nullptr ? std::string() : take_whole_number(value, 1, kMaxJobs, jobs_);
    case OptionId::kJson: request_.json = Json::kLines; return {};
    case OptionId::kStrict: strict_ = true; return {};
    // Ids without a case above, such as kText and kFile, go to source_, which run later asks for
    // the tune or tunes.
    default: return source_.take(option, value);
    }
  }

  int run() override {
    if (const char* problem = usage_problem()) {
      stderr_stream() << "melodi: error: " << problem
                      << "\nRun with --help for more information.\n";
      return kExitUsage;
    }
    request_.quiet = settings_.quiet;
    request_.verbose = settings_.verbose;
    // A render always has wait set, so it shows no progress; a play shows it only without --wait
    // and --quiet.
    request_.progress = !request_.wait && !settings_.quiet;
    if (!request_.fast) return play_one();
    std::optional<std::vector<TuneInput>> inputs = source_.inputs_or_report();
    if (!inputs) return kExitUsage;
    // This has to be a copy: render_one overwrites request_.out_path for each tune, and a choice
    // that followed it would take the first tune's output for an -o given to the second.
    const OutputChoice choice{request_.out_path, dir_};
    // Done once for all inputs before the first is rendered, so a clash between two output names
    // ends the run with no sound file written.
    if (const int status = prepare_outputs(choice, *inputs, extension()); status != kExitSuccess)
      return status;
    const auto each = [&](const TuneInput& input) { return render_one(choice, input); };
    RenderCost cost;
    const auto length = [&](const TuneInput& input) { return cost.seconds(input); };
    return each_tune(jobs_, *inputs, {each, request_.json, length});
  }

private:
  // Whether two names are one file: by their spelling, or by what they stand for.
  static bool same_file(const std::string& a, const std::string& b) {
    std::error_code ignored;
    // The form with an error code answers false instead of throwing when a name cannot be looked
    // up. Names of files that are not there yet therefore match by spelling alone.
    return a == b || std::filesystem::equivalent(a, b, ignored);
  }

  // "melodi play": one tune.
  int play_one() {
    std::optional<TuneInput> input = source_.input_or_report();
    if (!input) return kExitUsage;
    std::string why;
    // With an output given, output_name returns that same name, so the call serves to refuse an
    // output that is the tune's own file. The braces copy out_path first, which lets it be the
    // result as well.
    if (!request_.out_path.empty() &&
        !output_name({request_.out_path, ""}, *input, extension(), request_.out_path, why)) {
      report_failure({input->file, why, "", ""});
      return kExitError;
    }
    int status = kExitSuccess;
    std::optional<TuneSource> source = read_or_report(*input, request_.json, status);
    if (!source) return status;
    return play_source(std::move(*source));
  }

  // The extension of a rendered tune's file without -o: its --format's, else .wav.
  std::string extension() const {
    return "." + (request_.format.empty() ? std::string("wav") : request_.format);
  }

  // "melodi render": one of the tunes, into its own file.
  int render_one(const OutputChoice& choice, const TuneInput& input) {
    std::string why;
    // The name found goes into the request, where the player reads it. For a/x.mld with -d out and
    // no --format it is out/x.wav.
    if (!output_name(choice, input, extension(), request_.out_path, why)) {
      report_failure({input.file, why, "", ""});
      return kExitError;
    }
    int status = kExitSuccess;
    std::optional<TuneSource> source = read_or_report(input, request_.json, status);
    if (!source) return status;
    return play_source(std::move(*source));
  }

  // The problems shown, then the tune played as the request says.
  int play_source(TuneSource source) {
    // A view of source.text up to its first NUL. It must not be used after source is moved into
    // the request below.
    const std::string_view text(source.text.c_str());
    request_.tracks = found_and_shown(source.name, text, settings_.quiet);
    // Strict refuses only after the problems were shown, and before the player opens or replaces
    // an output.
    if (strict_ && problem_count(request_.tracks) > 0)
      return refuse_strict(source.name, text, request_.tracks, request_.json);
    request_.tune = std::move(source);
    return player_.play(request_);
  }

  // What the parser cannot see, with -o known by two names; null when nothing is wrong.
  const char* usage_problem() const {
    if (outputs_ > 1) return "--output: give one file to write";
    // A render may have --format without -o, since the format then gives the extension of each
    // file's name.
    if (outputs_ == 0 && !request_.fast && !request_.format.empty())
      return "--format needs --output";
    // Compared while out_path still holds what the command line gave, before render_one puts each
    // tune's name there.
    if (!request_.trace_path.empty() && !request_.out_path.empty() &&
        same_file(file_name_of(request_.out_path), file_name_of(request_.trace_path)))
      return "--trace-sound: the file --output writes; name another";
    return nullptr;
  }

  const Settings& settings_;
  PlayRequest request_;
  // Its first play sets up the rate, gain, device, SoundFont and tracing for the whole run. Later
  // tunes bring only their own output, text and tracks, so those options must not change between
  // tunes.
  Player player_; // every tune of the run
  bool strict_ = false;
  std::string dir_;      // render: the folder of the sound files (-d)
  unsigned jobs_ = 1;    // render: worker processes (-j)
  unsigned outputs_ = 0; // -o and --out, which name one file
};

// Both factories build the same class; the flag alone makes it a play or a render.
std::unique_ptr<Command> make_play(const Settings& settings) {
  return std::make_unique<PlayCommand>(settings, false);
}

std::unique_ptr<Command> make_render(const Settings& settings) {
  return std::make_unique<PlayCommand>(settings, true);
}

} // namespace

const CommandEntry kPlayCommand{"play",    "play the tune", "FILE",   false,
                                kTuneHelp, kPlayOptions,    make_play};

const CommandEntry kRenderCommand{
    "render",   "play the tune into a sound file, fast", "FILE", true, kTunesHelp, kRenderOptions,
    make_render};

} // namespace melodi::cli
