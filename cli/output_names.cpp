// cli/output_names: an output beside its input, in a folder, or named.
#include "cli/output_names.h"

#include <filesystem>
#include <system_error>

namespace melodi::cli {
namespace {

namespace fs = std::filesystem;

bool names_a_file(const TuneInput& input) {
  return !input.text && input.file != "-";
}

} // namespace

std::string check_output_choice(const OutputChoice& choice, const std::vector<TuneInput>& inputs) {
  if (!choice.output.empty() && !choice.dir.empty()) return "give -o FILE or -d DIR, not both";
  if (!choice.output.empty() && inputs.size() > 1)
    return "-o names the output of one tune; give -d DIR for several";
  for (const TuneInput& input : inputs) {
    if (choice.output.empty() && !names_a_file(input))
      return (input.text ? std::string("--text") : std::string("standard input")) +
             ": name the output with -o FILE";
  }
  return "";
}

bool make_output_folder(const OutputChoice& choice, std::string& error) {
  if (choice.dir.empty()) return true;
  std::error_code why;
  fs::create_directory(choice.dir, why);
  if (!why && fs::is_directory(choice.dir, why)) return true;
  error = choice.dir + ": " + (why ? why.message() : std::string("not a folder"));
  return false;
}

bool output_name(const OutputChoice& choice, const TuneInput& input, std::string_view extension,
                 std::string& name, std::string& error) {
  if (!choice.output.empty()) {
    name = choice.output;
    return true;
  }
  fs::path out = fs::path(input.file).filename().replace_extension(extension);
  out = choice.dir.empty() ? fs::path(input.file).parent_path() / out : fs::path(choice.dir) / out;
  // Only a name of the same extension can be the tune itself (or a link to it).
  std::error_code ignored;
  if (fs::path(input.file).extension() == extension && fs::equivalent(out, input.file, ignored)) {
    error = input.file + ": the output would replace the tune itself; name it with -o or -d";
    return false;
  }
  name = out.string();
  return true;
}

} // namespace melodi::cli
