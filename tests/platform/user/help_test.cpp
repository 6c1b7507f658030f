/*
 * Runs win::WinHelp and user::read_help_topics against small help texts written to a scratch
 * folder, and ends with the help shipped for the control. A WinHelp call either hands a topic to
 * the installed viewer, which records it, or answers 0 and may say why in a message box, which
 * UserFake records; the refusal tests check both records. The list of help folders outlives a
 * test, so SetUp points it at the scratch folder and TearDown has to set it again.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/user/help.h"
#include "tests/fakes/user_fake.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

// The viewer installs itself through its last member, so shown exists before a topic can arrive
// and is destroyed after the installation has ended.
class RecordingViewer final : public user::HelpViewer {
public:
  void show(const user::HelpTopic& topic) override { shown.push_back(topic); }

  std::vector<user::HelpTopic> shown;

private:
  user::HelpViewerInstallation installed_{*this};
};

class Help : public ::testing::Test {
protected:
  void SetUp() override {
    // Topic 20 has a CRLF heading among LF lines and blank lines at both ends and in the middle,
    // so trimming the ends can be told from dropping the inner blank line or the indent.
    write("topics.hlp", "A preamble that no topic shows.\n"
                        "@topic 1 First\n"
                        "one\n"
                        "@topic 20 Second topic\r\n"
                        "\n"
                        "  two, indented\n"
                        "\n"
                        "last line\n"
                        "\n");
    write("bad-number.hlp", "@topic x Broken\nbody\n");
    write("twice.hlp", "@topic 5 A\n@topic 5 B\n");
    user::set_help_folders({folder});
  }
  void TearDown() override { user::set_help_folders({".", "docs"}); }
  // The stream is a temporary: the text is flushed and closed when the statement ends, before a
  // test reads it.
  void write(const char* name, const char* text) { std::ofstream(folder / name) << text; }

  ScratchFolder scratch{"help"};
  // Initialised from scratch, so it must stay declared after it.
  const fs::path folder = scratch.path();
  UserFake boxes;
  RecordingViewer viewer;
};

TEST_F(Help, ShowsTheTopicOfTheContextNumberWithoutItsOuterBlankLines) {
  EXPECT_NE(win::WinHelp(0, "topics.hlp", win::HELP_CONTEXT, 20), 0);
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].context, 20u);
  EXPECT_EQ(viewer.shown[0].title, "Second topic");
  EXPECT_EQ(viewer.shown[0].body, "  two, indented\n\nlast line");
  // A full path has to find the same topics as the bare name, which is looked up in the help
  // folders.
  std::string path = (folder / "topics.hlp").string();
  EXPECT_NE(win::WinHelp(0, path.c_str(), win::HELP_CONTEXT, 1), 0);
  ASSERT_EQ(viewer.shown.size(), 2u);
  EXPECT_EQ(viewer.shown[1].body, "one");
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_NE(win::WinHelp(0, "topics.hlp", win::HELP_QUIT, 0), 0);
}

TEST_F(Help, RefusalsShowWhyAndNoTopic) {
  struct Row {
    const char* file;
    win::UINT command;
    win::DWORD context;
    const char* says; // in the message box; nullptr: no box
  } rows[] = {
      {"topics.hlp", win::HELP_CONTEXT, 99, "has no topic 99"},
      {"missing.hlp", win::HELP_CONTEXT, 1, "Cannot find the help file missing.hlp"},
      {"bad-number.hlp", win::HELP_CONTEXT, 1, "damaged: line 1"},
      {"twice.hlp", win::HELP_CONTEXT, 5, "damaged: line 2"},
      {"topics.hlp", 0x0003, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    // Each row expects one box or none, so the box of the row before has to go first.
    boxes.boxes.clear();
    EXPECT_EQ(win::WinHelp(0, row.file, row.command, row.context), 0);
    if (row.says == nullptr) {
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_NE(boxes.boxes[0].text.find(row.says), std::string::npos) << boxes.boxes[0].text;
    }
  }
  EXPECT_TRUE(viewer.shown.empty());
}

TEST_F(Help, ReadsEveryTopicInTheFilesOrder) {
  // The error starts non-empty to prove that a successful read clears it.
  std::string error = "stale";
  const std::vector<user::HelpTopic> topics = user::read_help_topics("topics.hlp", error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].context, 1u);
  EXPECT_EQ(topics[0].title, "First");
  EXPECT_EQ(topics[0].body, "one");
  EXPECT_EQ(topics[1].context, 20u);
  EXPECT_EQ(topics[1].body, "  two, indented\n\nlast line");
  for (const char* file : {"missing.hlp", "bad-number.hlp", "twice.hlp"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(user::read_help_topics(file, error).empty());
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
  EXPECT_TRUE(viewer.shown.empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

// The control opens its help by these numbers; each must lead to the topic of its subject.
TEST_F(Help, TheShippedHelpFileHasATopicForEachContextTheControlUses) {
  // Replaces the scratch folder that SetUp chose, so the topics come from the real documentation.
  user::set_help_folders({MELODI_DOCS_DIR});
  struct Row {
    win::DWORD context;
    const char* subject;
  } rows[] = {{1001, "About"},    {1002, "DeviceType"}, {1005, "Done"},
              {1007, "FileName"}, {1018, "Text"},       {1021, "Wait"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subject);
    viewer.shown.clear();
    EXPECT_NE(win::WinHelp(0, "melodi$.hlp", win::HELP_CONTEXT, row.context), 0);
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_NE(viewer.shown[0].title.find(row.subject), std::string::npos) << viewer.shown[0].title;
    EXPECT_FALSE(viewer.shown[0].body.empty());
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
} // namespace melodi::test
