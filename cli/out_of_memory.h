// cli/out_of_memory: the end of a run whose memory ran out where no handler can be reached.
//
// Offers, in namespace melodi::cli:
//   end_cleanly_when_memory_runs_out()
//                            makes a std::bad_alloc that would end the program through
//                            std::terminate (one thrown where no exception may pass, as the
//                            JSON library's destructors allocate) end it as main's handler does:
//                            "melodi: error: out of memory" and exit status 1, not an abort.
//                            Destructors do not run then; what an output was written into has
//                            no name until its commit, so no part of a file is left
#pragma once

namespace melodi::cli {

void end_cleanly_when_memory_runs_out();

} // namespace melodi::cli
