// cli/streams: the program's standard output and standard error as C++ streams, made at their
// first use and writing straight into stdio's stdout and stderr, as std::cout and std::cerr do
// (so that C++ and stdio output keep their order). The program does not name std::cout or
// std::cerr: a program that does sets up every standard stream and its locale before main,
// which costs as much as the rest of a short run, and most runs print nothing at all.
//
// Offers, in namespace melodi::cli:
//   stdout_stream()        standard output
//   stderr_stream()        standard error
//   stdout_stream_good()   whether standard output's stream has had no failed write (true
//                          while it has not been used)
#pragma once

#include <ostream>

namespace melodi::cli {

std::ostream& stdout_stream();
std::ostream& stderr_stream();
bool stdout_stream_good();

} // namespace melodi::cli
