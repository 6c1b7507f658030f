// What the host's tests share: the test control's trace and a host loaded with it. The trace
// opens the library as the host does, kept mapped, so its state lasts from call to call.
//
// Offers, in namespace melodi::test:
//   take_trace(fail_init)   the test control's trace since the last call ("libmain;nccreate;"),
//                           then cleared; fail_init makes its next VBINITCC answer 0
//   ControlTest             a fixture: a TestHost in run mode with the test control loaded,
//                           and one instance ctl of it
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/test_host.h"

namespace melodi::test {

inline std::string take_trace(bool fail_init = false) {
  void* handle = dlopen(TEST_CONTROL, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return "(test control not loadable)";
  auto trace = reinterpret_cast<const char* (*)(int)>(dlsym(handle, "TestControlTrace"));
  std::string taken = trace != nullptr ? trace(fail_init ? 1 : 0) : "(no trace)";
  dlclose(handle);
  return taken;
}

class ControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(th.loaded()) << th.host().last_error();
    ctl = th.create("TESTCTL");
    ASSERT_NE(ctl, nullptr);
    take_trace();
  }

  TestHost th{TEST_CONTROL};
  vb::HCTL ctl = nullptr;
};

} // namespace melodi::test
