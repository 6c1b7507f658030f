// cli/output_names: where each input's output goes.
//
// Offers, in namespace melodi::cli:
//   OutputChoice             what the command line chose: -o OUT (one input only) and -d DIR,
//                            either or neither (empty)
//   prepare_outputs(choice, inputs, extension)
//                            checks that the choice fits the inputs (not -o with -d, nor -o for
//                            several tunes, nor a tune of standard input or --text without -o,
//                            nor two tunes whose outputs would have one name: a/x.mld and
//                            b/x.mld into one folder; the same file named twice is one tune),
//                            then makes DIR when -d names a folder that does not exist yet (its
//                            parent must). kExitSuccess; else the failure reported
//                            (cli/report.h) and kExitUsage for a choice that does not fit or
//                            kExitError when there is no folder there to write into
//   output_name(choice, input, extension, name, error)
//                            the output of input: OUT; else DIR/STEM.EXT; else STEM.EXT beside
//                            the input (STEM: the file's name without its extension, EXT the
//                            extension given, e.g. ".mid"), for a choice prepare_outputs
//                            took. False, with the reason and the way out in error, for an
//                            output that is the input itself (a link to it or another name of
//                            it too), found before anything is written
//   is_the_input(input, output)
//                            whether the file output names is input's file (standard output,
//                            "-", never is)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/tune_source.h"

namespace melodi::cli {

struct OutputChoice {
  std::string output;
  std::string dir;
};

int prepare_outputs(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                    std::string_view extension);
bool is_the_input(const TuneInput& input, const std::string& output);
bool output_name(const OutputChoice& choice, const TuneInput& input, std::string_view extension,
                 std::string& name, std::string& error);

} // namespace melodi::cli
