// A library with a load entry but no VBINITCC: the host must refuse it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int16_t LibMain(uint16_t, uint16_t, uint16_t,
                                                                  const char*) {
  return 1;
}
