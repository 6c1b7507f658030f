// The end-character string copy.
#include <gtest/gtest.h>

#include <string>

#include "support/strings.h"

namespace {

// Each case copies a source into a buffer filled with '#', then checks the text written and where
// the returned pointer lies. return_type selects the string that pointer belongs to, 'D' for the
// destination and 'S' for the source.
struct CopyCase {
  const char* name;
  std::string source; // may hold NULs
  char src_end, dest_end, return_type;
  std::string written; // what lands in the destination
  size_t returned_at;  // offset of the result in the destination ('D') or the source
};

TEST(Strcpynd, CopiesUpToTheEndCharacterAndEndsWithTheChosenOne) {
  // Sources with a NUL inside are built with an explicit length, which would otherwise end at that
  // NUL.
  const CopyCase cases[] = {
      {"line: carriage returns dropped, CR LF written, source after the LF",
       std::string("ab\r\ncd\n", 7), '\n', '\n', 'S', "ab\r\n", 4},
      {"key name and a blank, destination after the blank", std::string("Db\0", 3), '\0', ' ', 'D',
       "Db ", 3},
      {"NUL end: terminated, source past the NUL", std::string("xy\0z", 4), '\0', '\0', 'S',
       std::string("xy\0", 3), 3},
      {"carriage returns kept for another end", std::string("a\rb;c", 5), ';', '\0', 'D',
       std::string("a\rb\0", 4), 4},
      {"source ends before its end character: the copy stops on the NUL", std::string("ab\0", 3),
       ';', '.', 'S', "ab.", 2},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dest(16, '#');
    const char* at = strcpynd(dest.data(), c.source.c_str(), c.src_end, c.dest_end, c.return_type);
    // Takes one character more than was written: the '#' there shows that nothing, not even a NUL,
    // follows the chosen end.
    EXPECT_EQ(dest.substr(0, c.written.size() + 1), c.written + "#");
    const char* base = c.return_type == 'D' ? dest.data() : c.source.c_str();
    EXPECT_EQ(at - base, static_cast<ptrdiff_t>(c.returned_at));
  }
}

} // namespace
