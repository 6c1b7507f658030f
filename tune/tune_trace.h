// tune/tune_trace: the tune module's own diagnostic trace stream.
//
// Offers:
//   winout    the stream in which the tune module's operations compose their diagnostics
//   wsFlush   its flush command: kind 0, a task-modal message box with no owner window
// The decoder keeps a stream of its own, whose diagnostics are discarded by default.
#pragma once

#include "support/winstream.h"

extern winstream winout;
extern const wsCMD wsFlush;
