// The loader of shared libraries: what it binds and the reason it gives when it cannot.
#include "platform/runtime_library.h"

#include <gtest/gtest.h>

#include <string>

namespace melodi::test {
namespace {

using Unary = double (*)(double);

TEST(RuntimeLibrary, BindsEveryFunctionOrSaysWhyNot) {
  const struct Row {
    const char* name;
    const char* library;
    const char* second_symbol; // bound after "cos"
    const char* error_begins;  // "" when the library loads
  } rows[] = {
      {"a library with both functions", "libm.so.6", "sin", ""},
      {"a function missing", "libm.so.6", "melodi_no_such_function",
       "libm.so.6: symbol melodi_no_such_function missing"},
      {"no such library", "libmelodi-none.so.9", "sin",
       "libmelodi-none.so.9: cannot open shared object file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Unary cos = nullptr, second = nullptr;
    // The constructor does the binding: each pair gives a symbol name and the pointer it fills, so
    // both pointers start null and are read only after this line.
    const RuntimeLibrary library(row.library, {{"cos", cos}, {row.second_symbol, second}});
    // An empty error_begins marks a row that should load, and this one flag then sets what
    // loaded() and handle() must say.
    const bool loads = *row.error_begins == '\0';
    EXPECT_EQ(library.loaded(), loads);
    EXPECT_EQ(library.handle() != nullptr, loads);
    if (loads) {
      EXPECT_EQ(library.error(), "");
      // Stops the test before a null pointer could be called below.
      ASSERT_NE(cos, nullptr);
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(cos(0), 1.0);
      EXPECT_EQ(second(0), 0.0);
    } else {
      // Only the beginning is compared, as the system's loader may add its own wording after it.
      EXPECT_TRUE(library.error().starts_with(row.error_begins)) << library.error();
      // In the second row libm.so.6 does have cos, so a null here shows that one missing symbol
      // gives up the whole library.
      EXPECT_EQ(library.find<Unary>("cos"), nullptr) << "a library that failed is closed";
    }
  }
}

TEST(RuntimeLibrary, FindsAFunctionTheLibraryMayLack) {
  const RuntimeLibrary library("libm.so.6");
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto sqrt = library.find<Unary>("sqrt");
  ASSERT_NE(sqrt, nullptr);
  EXPECT_EQ(sqrt(9), 3.0);
  EXPECT_EQ(library.find<Unary>("melodi_no_such_function"), nullptr);
}

TEST(RuntimeLibrary, AMovedLibraryKeepsItsHandle) {
  RuntimeLibrary first("libm.so.6");
  // Read before the move, because afterwards the handle belongs to second.
  void* handle = first.handle();
  ASSERT_NE(handle, nullptr);
  const RuntimeLibrary second(std::move(first));
  EXPECT_EQ(second.handle(), handle);
  EXPECT_NE(second.find<Unary>("cos"), nullptr);
}

} // namespace
} // namespace melodi::test
