// Eight instances in one host on the real speaker, driven by a seeded random mix of Play (with
// and without Wait), Stop, MakeMidiFile, Text changes and clock steps while the driver's thread
// renders. Every result and event is checked against a model of the instances: one voice for
// all of them, so a Play while another instance's tune plays is refused as busy, and every
// Play without Wait that started ends in exactly one Done (1 from the timer, 2 from Stop).
#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "platform/kernel/memory.h"
#include "tests/control/speaker_fixture.h"

namespace melodi::test {
namespace {

constexpr std::size_t kInstances = 8;
constexpr int kSteps = 500;

// Short tunes end between two timer ticks; long ones outlast several.
const char* const kTunes[] = {"T255 L64 c d e", "T200 L32 O4 c e g", "T120 L8 c d e f g a b",
                              "T60 L2 c e g e c"};
constexpr char kNoNotes[] = "   "; // a track without a note: Play and MakeMidiFile give 20003

struct Model {
  bool playing = false;
  bool wait = false;
  bool notes = true; // the Text holds a note
};

struct Tally {
  int started = 0;   // successful Plays without Wait
  int ended = 0;     // their Done events, 1 or 2
  int busy = 0;      // Plays refused with 20002
  int timer_end = 0; // Done 1 from the timer
};

class StressTest : public SpeakerHostTest {
protected:
  void SetUp() override {
    SpeakerHostTest::SetUp();
    strings_at_start = host->host().strings().live();
    blocks_at_start = kernel::live_global_blocks();
    for (std::size_t i = 0; i < kInstances; ++i) {
      vb::HCTL hctl = speaker_instance();
      ASSERT_NE(hctl, nullptr);
      const std::string file = (midi_dir / ("tune" + std::to_string(i) + ".mid")).string();
      ASSERT_EQ(host->set(hctl, "FileName", file), vbhost::Status::ok);
      ASSERT_EQ(host->set(hctl, "Text", kTunes[0]), vbhost::Status::ok);
      hctls.push_back(hctl);
    }
    models.resize(kInstances);
  }

  int index_of(vb::HCTL hctl) const {
    auto it = std::find(hctls.begin(), hctls.end(), hctl);
    return it == hctls.end() ? -1 : static_cast<int>(it - hctls.begin());
  }
  // The instance whose tune plays, if any.
  std::optional<std::size_t> holder() const {
    auto it = std::find_if(models.begin(), models.end(), [](const Model& m) { return m.playing; });
    if (it == models.end()) return std::nullopt;
    return static_cast<std::size_t>(it - models.begin());
  }
  // The events since the last call, as "instance:code" words.
  std::string take_events() {
    std::ostringstream out;
    for (const FiredEvent& event : host->events) {
      out << index_of(event.hctl) << ":" << event.name;
      for (int32_t arg : event.args)
        out << "=" << arg;
      out << " ";
    }
    host->events.clear();
    return out.str();
  }
  static std::string done(std::size_t i, int code) {
    return std::to_string(i) + ":Done=" + std::to_string(code) + " ";
  }

  void play(std::size_t i, bool wait) {
    ASSERT_EQ(host->set(hctls[i], "Wait", wait ? -1 : 0), vbhost::Status::ok);
    if (!models[i].playing) models[i].wait = wait; // Wait is frozen while a tune plays
    ASSERT_EQ(host->set(hctls[i], "Command", "Play"), vbhost::Status::ok);
    int32_t error = 0;
    std::string events;
    if (models[i].playing) {
      error = 20001;
    } else if (!models[i].notes) {
      error = 20003;
    } else if (holder()) {
      error = 20002;
      ++tally.busy;
    } else if (models[i].wait) {
      events = done(i, 1);
    } else {
      models[i].playing = true;
      ++tally.started;
    }
    EXPECT_EQ(host->number(hctls[i], "Error"), error);
    EXPECT_EQ(take_events(), events);
  }

  void stop(std::size_t i) {
    ASSERT_EQ(host->set(hctls[i], "Command", "Stop"), vbhost::Status::ok);
    EXPECT_EQ(host->number(hctls[i], "Error"), 0);
    EXPECT_EQ(take_events(), models[i].playing ? done(i, 2) : "");
    if (models[i].playing) ++tally.ended;
    models[i].playing = false;
  }

  void make_midi_file(std::size_t i) {
    ASSERT_EQ(host->set(hctls[i], "Command", "MakeMidiFile"), vbhost::Status::ok);
    const int32_t error = models[i].playing ? 20001 : models[i].notes ? 0 : 20003;
    EXPECT_EQ(host->number(hctls[i], "Error"), error);
    EXPECT_EQ(take_events(), "");
  }

  void change_text(std::size_t i, const char* text) {
    ASSERT_EQ(host->set(hctls[i], "Text", text), vbhost::Status::ok);
    models[i].notes = text != kNoNotes;
    EXPECT_EQ(take_events(), "");
  }

  // Runs the clock on; the playing tune, if any, may end in a Done 1 and nothing else. Once the
  // driver has played everything out, the next timer tick must find the end.
  void run_clock(int ms, bool played_out) {
    if (played_out) speaker.wait_idle();
    const std::optional<std::size_t> i = holder();
    host->advance(user::Millis(ms));
    const std::string events = take_events();
    if (i && (played_out || events == done(*i, 1))) {
      EXPECT_EQ(events, done(*i, 1));
      models[*i].playing = false;
      ++tally.ended;
      ++tally.timer_end;
    } else {
      EXPECT_EQ(events, "");
    }
  }

  void check_modes() {
    for (std::size_t i = 0; i < kInstances; ++i)
      EXPECT_EQ(host->number(hctls[i], "Mode"), models[i].playing ? 526 : 525) << i;
  }

  void step(std::mt19937& random) {
    const std::size_t i = random() % kInstances;
    switch (random() % 8) {
    case 0: return play(i, true);
    case 1:
    case 2: return play(i, false);
    case 3: return stop(i);
    case 4: return make_midi_file(i);
    case 5: {
      const auto n = random() % (std::size(kTunes) + 1);
      return change_text(i, n < std::size(kTunes) ? kTunes[n] : kNoNotes);
    }
    case 6: return run_clock(static_cast<int>(1 + random() % 700), false);
    default: return run_clock(500, true);
    }
  }

  std::vector<vb::HCTL> hctls;
  std::vector<Model> models;
  Tally tally;
  int strings_at_start = 0;
  std::size_t blocks_at_start = 0;
};

TEST_F(StressTest, RandomCommandsOnEightInstancesMatchTheModel) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int n = 0; n < kSteps && !HasFailure(); ++n) {
      step(random);
      check_modes();
    }
    for (std::size_t i = 0; i < kInstances; ++i)
      stop(i);
    host->advance(user::Millis(2000));
    EXPECT_EQ(take_events(), "") << "a Done after every tune had ended";
    check_modes();
  }
  EXPECT_EQ(tally.ended, tally.started);
  EXPECT_GT(tally.started, 0);
  EXPECT_GT(tally.busy, 0);
  EXPECT_GT(tally.timer_end, 0);

  for (vb::HCTL hctl : hctls)
    EXPECT_EQ(host->destroy(hctl), vbhost::Status::ok);
  EXPECT_EQ(host->host().strings().live(), strings_at_start);
  EXPECT_EQ(kernel::live_global_blocks(), blocks_at_start);
  EXPECT_EQ(entries(temp_dir), 0);
  EXPECT_LE(entries(midi_dir), static_cast<long>(kInstances))
      << "MakeMidiFile writes only the named files";
}

} // namespace
} // namespace melodi::test
