// cli/decode_command: "melodi decode", the record of the first track as decoded on a fresh
// record, as JSON or as a table.
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_source.h"
#include "control/published.h"
#include "tune/probe.h"
#include "tune/tune.h"

namespace melodi::cli {
namespace {

using nlohmann::ordered_json;

// n must lie in 0 to TuneQNoteNum() - 1, which the loop in record_json keeps to. Each flag is
// compared with no, so it prints as true or false and not as a number.
ordered_json note_json(const TuneProbe& p, int n) {
  return {{"pitch", p.TuneNote(n)},          {"length", p.TuneLength(n)},
          {"tempo", p.TuneTempo(n)},         {"volume", p.TuneVolume(n)},
          {"tie", p.TuneTie(n) != no},       {"dot", p.TuneDot(n) != no},
          {"dotdot", p.TuneDotDot(n) != no}, {"staccato", p.TuneStacato(n) != no},
          {"legato", p.TuneLegato(n) != no}, {"hold", p.TuneHold(n) != no},
          {"measure", p.TuneMeasure(n)}};
}

ordered_json record_json(const Tune& tune) {
  TuneProbe p(tune);
  // Made an array from the start, so a tune without notes prints "notes": [] and not null.
  ordered_json notes = ordered_json::array();
  for (int n = 0; n < tune.TuneQNoteNum(); ++n) {
    notes.push_back(note_json(p, n));
  }
  return {{"info_code", p.TuneInfoCode()},
          {"info_offset", p.TuneInfoOffset()},
          {"note_num", tune.TuneQNoteNum()},
          {"measure_num", p.TuneMeasureNum()},
          {"key", p.TuneKeyNum()},
          {"time_sig_top", p.TuneTimeSigTop()},
          {"time_sig_bot", p.TuneTimeSigBot()},
          {"hold", p.TuneNoteHold()},
          {"debug", p.TuneDebug() != no},
          {"notes", std::move(notes)}};
}

// Joins the names of the flags that are set with single blanks, in the fixed order below: tie and
// staccato give "tie staccato", and a note with none gives an empty last column.
std::string note_flags(const TuneProbe& p, int n) {
  std::string flags;
  auto add = [&flags](Boolean set, const char* name) {
    // The blank is chosen while flags is still as the previous call left it, so the first name
    // gets none before it.
    if (set != no) flags.append(flags.empty() ? "" : " ").append(name);
  };
  add(p.TuneTie(n), "tie");
  add(p.TuneDot(n), "dot");
  add(p.TuneDotDot(n), "dotdot");
  add(p.TuneStacato(n), "staccato");
  add(p.TuneLegato(n), "legato");
  add(p.TuneHold(n), "hold");
  return flags;
}

void print_table(const Tune& tune) {
  TuneProbe p(tune);
  std::printf("info %d %s (offset %d); %d notes, %d measures\n", p.TuneInfoCode(),
              published::info_text(p.TuneInfoCode()), p.TuneInfoOffset(), tune.TuneQNoteNum(),
              p.TuneMeasureNum());
  std::printf("key %d, time %d/%d, hold %d, debug %s\n", p.TuneKeyNum(), p.TuneTimeSigTop(),
              p.TuneTimeSigBot(), p.TuneNoteHold(), p.TuneDebug() != no ? "on" : "off");
  std::printf("note pitch length tempo volume measure flags\n");
  for (int n = 0; n < tune.TuneQNoteNum(); ++n) {
    // The string note_flags returns lives until the printf call ends, so its c_str() is valid for
    // the whole call.
    std::printf("%4d %5d %6d %5d %6d %7d %s\n", n, p.TuneNote(n), p.TuneLength(n), p.TuneTempo(n),
                p.TuneVolume(n), p.TuneMeasure(n), note_flags(p, n).c_str());
  }
}

constexpr Option kOptions[] = {
    kTextOption,
    kFileOption,
    {OptionId::kJson, '\0', "json", nullptr, "print the record as JSON"},
};

class DecodeCommand final : public TuneCommand {
public:
  explicit DecodeCommand(const Settings& settings) : TuneCommand(false), settings_(settings) {}

  // Only --json is handled here; every other option, the tune's text and file among them, goes to
  // source_.
  std::string take(OptionId option, const char* value) override {
    if (option != OptionId::kJson) return source_.take(option, value);
    json_ = Json::kLines;
    return {};
  }

  int run() override {
    int status = kExitSuccess;
    // Without a source, the exit status is the one this call left in status.
    std::optional<TuneSource> source = source_.read_or_report(json_, status);
    if (!source) return status;
    // Points into source->text, so source has to stay unchanged while text is in use.
    const char* text = source->text.c_str();
    Tune tune(-1);
    // The record is set up before the decode, and both must come before any probe reads it.
    tune.TuneInit();
    tune.TuneDecode(text, nullptr);
    int16_t offset = 0;
    int16_t code = tune.TuneGetInfoCode(&offset);
    // The JSON already carries info_code and info_offset, so this path returns without the warning
    // picture.
    if (json_ != Json::kNone) {
      print_json(record_json(tune), stdout_stream());
      return kExitSuccess;
    }
    print_table(tune);
    // The warning goes to the error stream, apart from the table, and a problem in the tune leaves
    // the exit status at success.
    if (code != kInfoSuccess && !settings_.quiet) {
      stderr_stream() << warning_picture(source->name, text, static_cast<std::size_t>(offset), code,
                                         published::info_text(code));
    }
    return kExitSuccess;
  }

private:
  const Settings& settings_;
  Json json_ = Json::kNone;
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<DecodeCommand>(settings);
}

} // namespace

// many is false because run() reads a single tune.
const CommandEntry kDecodeCommand{
    "decode", "show the first track's decoded record", "FILE", false, kTuneHelp, kOptions, make};

} // namespace melodi::cli
