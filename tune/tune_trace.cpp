// The tune module's trace stream and its flush command.
#include "tune/tune_trace.h"

constinit winstream winout;
const wsCMD wsFlush{0, 0};
