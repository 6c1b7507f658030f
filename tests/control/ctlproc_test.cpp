// The control procedure through a host: defaults, the commands, the timer, the window text,
// help and the records the host reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "control/midifile.h"
#include "control/report.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/help.h"
#include "platform/user/window.h"
#include "tests/control/control_host.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

// A tune that decodes to three notes, so Play and MakeMidiFile get past the check for empty
// tracks. Tests that use it care about the control's state, not about the sound.
constexpr char kTune[] = "T240 c d e";

// The expected InfoCode and InfoOffset come from decoding the default text in a Tune of the test's
// own, so they follow the decoder instead of being fixed numbers here.
TEST_F(ControlTest, NewInstanceHasTheDefaults) {
  Tune expected(0);
  expected.TuneInit();
  expected.TuneDecode("T120 O3 L4", nullptr);
  int16_t offset = 0;
  // The code is the return value, and the offset comes back through the pointer.
  const int16_t code = expected.TuneGetInfoCode(&offset);

  EXPECT_EQ(text("Text"), "T120 O3 L4");
  EXPECT_EQ(text("DeviceType"), "Speaker"); // no MIDI output device in this build
  // 525 is what Mode reads while idle; the play tests below see 526 while a tune plays.
  EXPECT_EQ(number("Mode"), 525);
  EXPECT_EQ(number("Error"), 0);
  EXPECT_EQ(text("ErrorMessage"), "");
  EXPECT_EQ(number("Wait"), 0);
  EXPECT_EQ(text("Command"), "");
  EXPECT_EQ(text("FileName"), "");
  EXPECT_EQ(number("InfoCode"), code);
  EXPECT_EQ(number("InfoOffset"), offset);
  EXPECT_EQ(text("InfoMessage"), melodi::published::info_text(code));
  vbhost::Value about;
  // At run time (About) refuses to be read. The host goes to design mode only after the other
  // defaults are checked, because the text can be read back there.
  EXPECT_EQ(host.get(hctl, "(About)", &about), vbhost::Status::write_only);
  host.set_mode(vb::MODE_DESIGN);
  EXPECT_EQ(text("(About)"), "Click on \"...\" for About Box");
}

// Trailing blanks are dropped before the comparison but leading ones are not: "Play   " plays
// while " Play" is an invalid command. A word of blanks alone is refused just like an empty one.
TEST_F(ControlTest, PlayIsMatchedWithoutRegardToCaseAndTrailingBlanks) {
  set("Text", kTune);
  struct Row {
    const char* word;
    int error;
  };
  for (const Row& row :
       {Row{"play", 0}, Row{"PLAY", 0}, Row{"Play   ", 0}, Row{" Play", 20000}, Row{"Pla", 20000},
        Row{"Plays", 20000}, Row{"", 20000}, Row{"    ", 20000}}) {
    SCOPED_TRACE(std::string("\"") + row.word + "\"");
    command(row.word);
    EXPECT_EQ(number("Error"), row.error);
    EXPECT_EQ(number("Mode"), row.error == 0 ? 526 : 525);
    EXPECT_EQ(text("ErrorMessage"), row.error == 0 ? "Success" : "Invalid Command");
    // Brings the control back to idle after each row. Without it the row after a successful Play
    // would get 20001 instead of its own result. The odd case and the trailing blank check that
    // Stop is matched in the same way as Play.
    command("sTOP ");
    EXPECT_EQ(number("Mode"), 525);
  }
}

// The check for a playing tune comes before the word is looked at: "Bogus" and the empty word get
// 20001 here, where an idle control answers 20000. The fixture's driver reports a queue still
// playing and the clock is not advanced, so the tune cannot end during the loop.
TEST_F(ControlTest, WhilePlayingEveryCommandButStopGets20001) {
  set("Text", kTune);
  command("Play");
  ASSERT_EQ(number("Mode"), 526);
  for (const char* word : {"Play", "MakeMidiFile", "Bogus", ""}) {
    SCOPED_TRACE(word);
    command(word);
    EXPECT_EQ(number("Error"), 20001);
    EXPECT_EQ(text("ErrorMessage"), "Command not accepted, tune playing");
    EXPECT_EQ(number("Mode"), 526);
  }
  // A refused command leaves the tune running, so it must not notify the program either.
  EXPECT_TRUE(done.empty());
}

TEST_F(ControlTest, StopWhileIdleStopsTheDeviceAndFiresNothing) {
  set("Text", kTune);
  // Leaves an error behind, so that the 0 read after Stop shows that Stop replaced it.
  command("Bogus");
  command("Stop");
  EXPECT_EQ(number("Error"), 0);
  EXPECT_EQ(text("ErrorMessage"), "Success");
  // Stop goes to the sound driver even when nothing was started.
  EXPECT_EQ(called("StopSound"), 1);
  EXPECT_EQ(called("CloseSound"), 1);
  EXPECT_TRUE(done.empty());
}

TEST_F(ControlTest, PlayWithWaitFiresDoneInsideTheAssignment) {
  set("Text", kTune);
  set("Wait", 1);
  std::vector<int32_t> mode_in_handler;
  // This handler takes the place of the fixture's, which is why it fills done itself. If both were
  // called, done would hold two entries after one play.
  ASSERT_EQ(host.on_event(hctl, "Done",
                          [&](vb::HCTL, std::string_view, const std::vector<int32_t>& args) {
                            done.push_back(args.at(0));
                            mode_in_handler.push_back(number("Mode"));
                          }),
            vbhost::Status::ok);
  // Must be set before Play: with Wait on, the assignment returns only after the end of the tune
  // was found, and the test has no chance to change the answer in between.
  sound.answers.get_threshold_status = 1; // the queue has run out
  command("Play");
  EXPECT_EQ(done, std::vector<int32_t>{1});
  // Mode is already idle when the handler runs, so a program reading it inside Done does not see
  // 526.
  EXPECT_EQ(mode_in_handler, std::vector<int32_t>{525});
  EXPECT_EQ(number("Mode"), 525);
  EXPECT_EQ(number("Error"), 0);
  EXPECT_EQ(called("StartSound"), 1);
  // Two timer periods pass, to show that a waited play leaves no timer that would report the end
  // again.
  tick(1000);
  EXPECT_EQ(done.size(), 1u);
}

// Without Wait the end is noticed by a poll each 500 ms. The ticks add up to polls at 500 and 1000
// ms that find the queue playing, none at 1499 ms although it has run out by then, and one at 1500
// ms that ends the tune.
TEST_F(ControlTest, ModeReads526UntilTheTimerFindsTheEnd) {
  set("Text", kTune);
  command("Play");
  EXPECT_EQ(number("Mode"), 526);
  EXPECT_EQ(called("StartSound"), 1);
  tick(499);
  tick(1);
  tick(500);
  EXPECT_EQ(number("Mode"), 526); // two polls found the queue still playing
  EXPECT_TRUE(done.empty());
  sound.answers.get_threshold_status = 1;
  // Counted before the clock moves, so that the 499 ms step can be shown to make no poll at all.
  const long polls = called("GetThresholdStatus");
  tick(499);
  EXPECT_EQ(called("GetThresholdStatus"), polls); // the period is 500 ms
  EXPECT_EQ(number("Mode"), 526);
  tick(1);
  EXPECT_EQ(number("Mode"), 525);
  EXPECT_EQ(done, std::vector<int32_t>{1});
  EXPECT_EQ(called("CloseSound"), 2); // one before the play, one at its end
  tick(1000);
  EXPECT_EQ(done.size(), 1u); // the timer is gone
}

TEST_F(ControlTest, StopWhilePlayingFiresDoneTwoAndEndsTheTimer) {
  set("Text", kTune);
  command("Play");
  command("Stop");
  // The argument of Done tells the two ends apart: 2 for a tune that was stopped, 1 for one that
  // played out.
  EXPECT_EQ(done, std::vector<int32_t>{2});
  EXPECT_EQ(number("Mode"), 525);
  EXPECT_EQ(number("Error"), 0);
  // The queue now reads as finished, so a timer still alive would fire Done with 1 during the next
  // tick.
  sound.answers.get_threshold_status = 1;
  tick(1000);
  EXPECT_EQ(done.size(), 1u);
}

// Assignments during play are accepted by the host, as set() asserts, but do not change the value.
// Once Stop has ended the tune, the same assignment to Wait takes effect.
TEST_F(ControlTest, WaitAndDeviceTypeKeepTheirValuesWhilePlaying) {
  set("Text", kTune);
  command("Play");
  set("Wait", 1);
  set("DeviceType", "Sequencer");
  EXPECT_EQ(number("Wait"), 0);
  EXPECT_EQ(text("DeviceType"), "Speaker");
  command("Stop");
  set("Wait", 1);
  EXPECT_NE(number("Wait"), 0);
}

// A name that matches is kept exactly as written, with its case and trailing blanks, so "SPEAKER
// " reads back unchanged. Anything else becomes "Speaker", including "Sequencer", as this build
// has no MIDI output device.
TEST_F(ControlTest, DeviceTypeKeepsAMatchedNameAndReplacesAnyOther) {
  struct Row {
    const char* written;
    const char* read;
  };
  for (const Row& row :
       {Row{"speaker", "speaker"}, Row{"SPEAKER  ", "SPEAKER  "}, Row{"Sequencer", "Speaker"},
        Row{"Organ", "Speaker"}, Row{"", "Speaker"}}) {
    SCOPED_TRACE(row.written);
    set("DeviceType", row.written);
    EXPECT_EQ(text("DeviceType"), row.read);
  }
}

// Tracks are separated by "|", and one track without a note is enough to refuse the whole tune,
// even when another has notes. A track with only a tempo, as in "c d | T120", counts as empty.
TEST_F(ControlTest, AFailedTrackCheckReportsItsTrack) {
  for (const char* tune : {"", "|", "c d |", "c d | T120"}) {
    SCOPED_TRACE(tune);
    set("Text", tune);
    command("Play");
    EXPECT_EQ(number("Error"), 20003);
    EXPECT_EQ(text("ErrorMessage"), "A tune track(s) contained zero notes");
    EXPECT_EQ(number("Mode"), 525);
  }
  set("Text", "c d | x");
  command("MakeMidiFile");
  EXPECT_EQ(number("Error"), 20003);
  EXPECT_EQ(number("InfoCode"), 509);
  EXPECT_EQ(text("InfoMessage"), "Invalid character");
  // The second track is " x", so its blank is offset 0 and the x is 1; counted in the whole text,
  // the x would be at 6.
  EXPECT_EQ(number("InfoOffset"), 1); // counted from the start of the second track
}

// The 509 left by "c x" serves as a marker: decoding the valid "c d" would replace it, so finding
// it unchanged shows that design mode stored the text alone.
TEST_F(ControlTest, TextAtDesignTimeIsStoredButNotDecoded) {
  set("Text", "c x");
  ASSERT_EQ(number("InfoCode"), 509);
  host.set_mode(vb::MODE_DESIGN);
  set("Text", "c d");
  EXPECT_EQ(text("Text"), "c d");
  EXPECT_EQ(number("InfoCode"), 509);
}

TEST_F(ControlTest, WindowTextMessages) {
  const win::HWND hwnd = host.window(hctl);
  char buffer[16];
  // The filler shows which bytes WM_GETTEXT wrote and which it left alone.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXT, 0, reinterpret_cast<win::LPARAM>(buffer)), 0);
  EXPECT_EQ(buffer[0], '#');
  // The size includes the terminating null: 5 bytes take "T120" and the null, 4 is returned, and
  // buffer[5] must still hold the filler.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXT, 5, reinterpret_cast<win::LPARAM>(buffer)), 4);
  EXPECT_STREQ(buffer, "T120");
  EXPECT_EQ(buffer[5], '#');
  EXPECT_EQ(
      win::SendMessage(hwnd, win::WM_GETTEXT, sizeof buffer, reinterpret_cast<win::LPARAM>(buffer)),
      10);
  EXPECT_STREQ(buffer, "T120 O3 L4");
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXTLENGTH, 0, 0), 10);

  // Setting the window text works like assigning Text: the property changes and the tune is
  // decoded, hence the new InfoCode.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>("c x")), 0);
  EXPECT_EQ(text("Text"), "c x");
  EXPECT_EQ(number("InfoCode"), 509);
}

// The (About) popup exists only at design time, where the library registers its window class.
TEST(AboutPopup, OneAtATimeAcrossInstances) {
  vbhost::Host host(vb::MODE_DESIGN);
  ASSERT_EQ(host.load(MELODI_VBX), vbhost::Status::ok) << host.last_error();
  vb::HCTL one = nullptr;
  vb::HCTL other = nullptr;
  ASSERT_EQ(host.create("MELODI$", &one), vbhost::Status::ok);
  ASSERT_EQ(host.create("MELODI$", &other), vbhost::Status::ok);
  // The index is a position in the model's property list. Seven standard properties come first,
  // then Text at 7 and (About) at 8.
  const auto popup = [&](vb::HCTL instance, win::WPARAM index) {
    return static_cast<win::HWND>(
        win::SendMessage(host.window(instance), vb::VBM_INITPROPPOPUP, index, 0));
  };
  const win::HWND first = popup(one, 8);
  ASSERT_NE(first, 0);
  EXPECT_EQ(popup(one, 8), 0) << "a second popup while the first exists";
  EXPECT_EQ(popup(other, 8), 0) << "the flag is the library's, not the instance's";
  EXPECT_EQ(popup(one, 7), 0) << "only (About) has a popup";
  win::DestroyWindow(first);
  const win::HWND again = popup(other, 8);
  EXPECT_NE(again, 0) << "the popup's end lets the next one open";
  // Destroying the last popup clears the library's flag again, so it is not left set after this
  // test.
  win::DestroyWindow(again);
}

// Stands in for the help viewer and keeps the context numbers it was asked to show, in order.
class HelpRecorder final : public user::HelpViewer {
public:
  void show(const user::HelpTopic& topic) override { shown.push_back(topic.context); }
  std::vector<uint32_t> shown;
};

TEST_F(ControlTest, HelpOpensTheTopicsByContextNumber) {
  // Declared before the installation that refers to it, so it is destroyed after it.
  HelpRecorder recorder;
  user::HelpViewerInstallation installed(recorder);
  user::set_help_folders({MELODI_DOCS});
  struct Row {
    const char* topic;
    uint32_t context;
  };
  // A context of 0 in this table means that no topic may open, though the host still answers ok.
  // The empty name opens the same topic as (About), and "Done" shows that events have topics as
  // well as properties.
  for (const Row& row :
       {Row{"Text", 1018}, Row{"(About)", 1001}, Row{"DeviceType", 1002}, Row{"FileName", 1007},
        Row{"Wait", 1021}, Row{"Done", 1005}, Row{"", 1001}, Row{"Command", 0}, Row{"Mode", 0}}) {
    SCOPED_TRACE(row.topic);
    recorder.shown.clear();
    EXPECT_EQ(host.help(hctl, row.topic), vbhost::Status::ok);
    EXPECT_EQ(recorder.shown,
              row.context != 0 ? std::vector<uint32_t>{row.context} : std::vector<uint32_t>{});
  }
}

// A null text in the table means that the code has none, as for 20004, which follows directly on
// codes that do.
TEST(ErrorTexts, EveryCodeHasItsText) {
  struct Row {
    uint16_t code;
    const char* text;
  };
  for (const Row& row :
       {Row{0, "Success"}, Row{20000, "Invalid Command"},
        Row{20001, "Command not accepted, tune playing"},
        Row{20002, "The Speaker Device is currently busy, try again later"},
        Row{20003, "A tune track(s) contained zero notes"}, Row{20008, "Error creating MIDI file"},
        Row{20009, "Error writing MIDI file"}, Row{20199, "Unknown Error"}, Row{20004, nullptr},
        Row{305, nullptr}}) {
    SCOPED_TRACE(row.code);
    const char* text = melodi::published::error_text(row.code);
    // Null is turned into "(none)" on both sides, because a std::string cannot be built from a
    // null pointer.
    EXPECT_EQ(text != nullptr ? std::string(text) : "(none)",
              row.text != nullptr ? std::string(row.text) : "(none)");
  }
}

TEST(InfoTexts, EveryCodeHasItsTextAndOthersAreUnknown) {
  // Indexed by code minus 500, so 509 finds "Invalid character" at index 9. The order of the
  // entries matters.
  const char* texts[] = {"Maximum number of notes exceeded",
                         "Invalid shaped note",
                         "Invalid note",
                         "Measure too long",
                         "Invalid length",
                         "Invalid option after M",
                         "Invalid option after N",
                         "Octave set below minimum",
                         "Octave set above maximum",
                         "Invalid character",
                         "Measure length is incorrect",
                         "Unknown error"};
  EXPECT_STREQ(melodi::published::info_text(0), "Success");
  for (int16_t code = 500; code <= 511; ++code) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(melodi::published::info_text(code), texts[code - 500]);
  }
  // Includes both neighbours of the range, 499 and 512, and 1, which must not be taken for the
  // success code 0.
  for (int16_t code : {int16_t{-1}, int16_t{1}, int16_t{499}, int16_t{512}, int16_t{999}})
    EXPECT_STREQ(melodi::published::info_text(code), "Unknown error") << code;
}

// SetErrorMessage of this test's own copy of the reporting code, on an instance of the library.
TEST_F(ControlTest, ErrorMessagesOfCodesOutsideTheTable) {
  // The expected text is asked of the MCI function itself, so the test does not repeat its
  // wording.
  char mci_text[144] = "";
  ASSERT_NE(win::mciGetErrorString(mmsystem::kErrFileNotFound, mci_text, sizeof mci_text), 0);
  struct Row {
    uint16_t code;
    std::string text;
  };
  // Covers the sources of a message: a text of the control's own, the MCI text for an MCI error,
  // and "Unknown Error" for 12345.
  for (const Row& row : {Row{20199, "Unknown Error"}, Row{mmsystem::kErrFileNotFound, mci_text},
                         Row{12345, "Unknown Error"},
                         Row{20002, "The Speaker Device is "
                                    "currently busy, try again later"}}) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(SetErrorMessage(hctl, row.code), static_cast<int16_t>(row.code));
    EXPECT_EQ(number("Error"), row.code);
    EXPECT_EQ(text("ErrorMessage"), row.text);
  }
}

class FileTest : public ControlTest {
protected:
  // A file that cannot be opened reads as an empty string, so callers must rule out emptiness
  // before they compare two files.
  static std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ScratchFolder scratch{"ctlproc"};
  // Initialised from scratch, so it must stay declared after it.
  const std::filesystem::path dir = scratch.path();
};

// Writes the same tune twice, once through the control's properties and once by calling
// MakeMidiFile directly, and compares the bytes. A difference would mean that the control passes
// on something other than its Text.
TEST_F(FileTest, MakeMidiFileWritesWhatTheFileWriterWrites) {
  constexpr char tune[] = "T120 TS3/4 c e g | O2 c2. | V80 e g P";
  const std::string through_control = (dir / "control.mid").string();
  const std::string direct = (dir / "direct.mid").string();
  set("Text", tune);
  set("FileName", through_control);
  command("makemidifile");
  EXPECT_EQ(number("Error"), 0);
  EXPECT_EQ(number("Mode"), 525);

  Tune record(0);
  record.TuneInit();
  ASSERT_EQ(MakeMidiFile(direct.c_str(), &record, tune), 0);
  const std::string expected = bytes_of(direct);
  // Two missing files would also compare equal, so the reference file must have content.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(bytes_of(through_control), expected);
}

TEST_F(FileTest, FileNameIsCutAt143Characters) {
  // Joining with an empty name adds the trailing separator. The rest is filled with "n": a folder
  // path of 40 characters with its separator gets 103 of them. The path must be shorter than 143,
  // or the unsigned subtraction wraps.
  std::string name = (dir / "").string();
  name += std::string(143 - name.size(), 'n');
  ASSERT_EQ(name.size(), 143u);
  set("Text", kTune);
  set("FileName", name + "-and-more-that-is-dropped.mid");
  command("MakeMidiFile");
  EXPECT_EQ(number("Error"), 0);
  // The cut also drops ".mid", so the file has no extension. The count below shows that no second
  // file was made under the uncut name.
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
}

// The missing part is the folder, which the control does not create; the failure shows up as a
// creation error and not as the write error 20009.
TEST_F(FileTest, AFileThatCannotBeCreatedGives20008) {
  set("Text", kTune);
  set("FileName", (dir / "no-such-folder" / "x.mid").string());
  command("MakeMidiFile");
  EXPECT_EQ(number("Error"), 20008);
  EXPECT_EQ(text("ErrorMessage"), "Error creating MIDI file");
}

TEST_F(ControlTest, TheModelRecordsAreThoseTheHostExpects) {
  const vb::MODEL* model = host.model("MELODI$");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->usVersion, 0x0300);
  EXPECT_EQ(model->fl, 0x80u);
  EXPECT_EQ(model->fsClassStyle, 3);
  EXPECT_EQ(model->flWndStyle, 0x00800000u);
  EXPECT_EQ(model->idBmpPalette, 8000);
  EXPECT_STREQ(model->npszDefCtlName, "Melodi");
  EXPECT_STREQ(model->npszClassName, "MELODI$");
  EXPECT_EQ(model->npszParentClassName, nullptr);
  // Position 9 in the property list is Command (seven standard entries, then Text and (About)), so
  // it is both the default and the value property. The default event 0 is Done, the first in the
  // event list.
  EXPECT_EQ(model->nDefProp, 9);
  EXPECT_EQ(model->nDefEvent, 0);
  EXPECT_EQ(model->nValueProp, 9);
  EXPECT_EQ(model->usCtlVersion, 0);

  // Standard properties are not pointers to records: each entry is the complement of a small
  // number, so these seven must be compared as integers and never dereferenced.
  const uintptr_t standard[] = {~uintptr_t{0},  ~uintptr_t{1},  ~uintptr_t{36}, ~uintptr_t{37},
                                ~uintptr_t{20}, ~uintptr_t{25}, ~uintptr_t{2}};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model->npproplist[i]), standard[i]) << i;
  struct Row {
    const char* name;
    uint32_t fl;
  };
  // The control's own properties in list order. The positions count as much as the names, since
  // the default property and the popup message refer to them by index.
  const Row own[] = {{"Text", 0x2601},        {"(About)", 0x0200320D}, {"Command", 0x6E0D},
                     {"DeviceType", 0x660D},  {"Error", 0x3A02},       {"ErrorMessage", 0x7A0D},
                     {"FileName", 0x620D},    {"Mode", 0x3A03},        {"InfoCode", 0x3A02},
                     {"InfoMessage", 0x7A0D}, {"InfoOffset", 0x3A02},  {"Wait", 0x2404}};
  for (int i = 0; i < 12; ++i) {
    const vb::PROPINFO* info = model->npproplist[7 + i];
    SCOPED_TRACE(own[i].name);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->npszName, own[i].name);
    EXPECT_EQ(info->fl, own[i].fl);
    EXPECT_EQ(info->infoData, 0);
    EXPECT_EQ(info->dataDefault, 0);
    EXPECT_EQ(info->npszEnumList, nullptr);
    EXPECT_EQ(info->enumMax, 0);
  }
  // The null ends the list right after 7 standard and 12 own entries, and loops over the list rely
  // on it.
  EXPECT_EQ(model->npproplist[19], nullptr);

  const vb::EVENTINFO* done_info = model->npeventlist[0];
  ASSERT_NE(done_info, nullptr);
  EXPECT_STREQ(done_info->npszName, "Done");
  EXPECT_EQ(done_info->cParms, 1);
  EXPECT_EQ(done_info->cwParms, 2);
  EXPECT_EQ(done_info->npParmTypes[0], 1);
  EXPECT_STREQ(done_info->npszParmProf, "NotifyCode as Integer");
  EXPECT_EQ(done_info->fl, 0u);
  EXPECT_EQ(model->npeventlist[1], nullptr);
}

// Every field the host reads or writes by offset lies inside the record and apart from the
// others, so that each property reaches its own field.
TEST_F(ControlTest, PropertyFieldsAreDistinctAndInsideTheRecord) {
  const vb::MODEL* model = host.model("MELODI$");
  ASSERT_NE(model, nullptr);
  std::vector<std::pair<int, int>> spans;
  // Starts after the seven standard entries, which are numbers and cannot be read as records.
  for (int i = 7; model->npproplist[i] != nullptr; ++i) {
    const vb::PROPINFO* info = model->npproplist[i];
    const uint32_t type = info->fl & vb::DT_MASK;
    // The size of the field follows from the property's type: 2 bytes for short and bool, 4 for
    // long, and a pointer's size for the other types.
    const int size = type == vb::DT_SHORT || type == vb::DT_BOOL ? 2
                     : type == vb::DT_LONG                       ? 4
                                                                 : int{sizeof(void*)};
    EXPECT_LE(info->offsetData + size, model->cbCtlExtra) << info->npszName;
    // Each field must also be aligned to its own size.
    EXPECT_EQ(info->offsetData % size, 0) << info->npszName;
    spans.emplace_back(info->offsetData, info->offsetData + size);
  }
  // Once sorted by start, comparing neighbours is enough to find an overlap: [0,8) and [8,10)
  // pass, while [0,8) and [4,6) fail because 8 is greater than 4.
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i)
    EXPECT_LE(spans[i - 1].second, spans[i].first);
}

} // namespace
} // namespace melodi::test
