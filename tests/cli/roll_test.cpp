// melodi roll: the piano roll written as an SVG file, whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/sandbox.h"

namespace melodi::test {
namespace {

// Runs melodi's roll command in a fresh Sandbox per test and judges the SVG as plain text, by
// counting fragments of markup with count rather than parsing it. The tests go from a good tune,
// through one with a bad character, to two refused runs. Output is taken from a file or, with "-",
// from the run's standard output.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(Roll, WritesOneRectPerSoundingNote) {
  Sandbox box;
  const std::filesystem::path out = box.file("roll.svg");
  const std::string tune = "TS4/4 O3 L4 cdef gabP | TS4/4 O2 c1";
  RunResult run = box.run({"roll", "--text", tune, "-o", out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string svg = read_bytes(out);
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  // The closing quote is left out of the pattern so that a note with a further class, such as
  // "note t0 bad", is counted too.
  EXPECT_EQ(count(svg, "<rect class=\"note t0"), 7u); // the rest has none
  EXPECT_EQ(count(svg, "<rect class=\"note t1"), 1u);
  EXPECT_EQ(count(svg, "</svg>"), 1u);
  RunResult piped = box.run({"roll", "--text", tune, "-o", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, svg);
  EXPECT_TRUE(box.tmp_is_empty());
}

TEST(Roll, MarksTheProblemsAndWarnsOfThem) {
  Sandbox box;
  RunResult run = box.run({"roll", "--text", "TS4/4 cdef gxa", "-o", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The column counts from 1 and includes the time signature: "TS4/4 " fills 1 to 6, "cdef " 7 to
  // 11, g is 12 and x is 13.
  EXPECT_NE(run.err.find("<text>:1:13: warning: Invalid character"), std::string::npos) << run.err;
  EXPECT_EQ(count(run.out, "class=\"problem-mark\""), 1u);
  EXPECT_EQ(count(run.out, "class=\"note t0 bad\""), 1u); // g, where the x was found
}

TEST(Roll, RefusalsLeaveNoFile) {
  Sandbox box;
  // Sandbox never creates the folder "no", so the output cannot be opened there.
  RunResult missing = box.run({"roll", "--text", "cdef", "-o", box.file("no/roll.svg").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("melodi: error: "), std::string::npos);
  EXPECT_NE(missing.err.find("no/roll.svg"), std::string::npos) << missing.err;
  RunResult unnamed = box.run({"roll", "--text", "cdef"});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_TRUE(box.tmp_is_empty());
  EXPECT_FALSE(std::filesystem::exists(box.file("no")));
}

} // namespace
} // namespace melodi::test
