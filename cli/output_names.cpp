// cli/output_names: an output beside its input, in a folder, or named.
#include "cli/output_names.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace melodi::cli {
namespace {

namespace fs = std::filesystem;

bool names_a_file(const TuneInput& input) {
  return !input.text && input.file != "-";
}

// Where the output of a named file goes without -o: DIR/STEM.EXT, or STEM.EXT beside it.
fs::path output_path(const OutputChoice& choice, const TuneInput& input,
                     std::string_view extension) {
  const fs::path out = fs::path(input.file).filename().replace_extension(extension);
  return choice.dir.empty() ? fs::path(input.file).parent_path() / out : fs::path(choice.dir) / out;
}

// "" when no two tunes would write one file, else the usage error naming them. Without this a
// later tune would silently replace an earlier one's output.
std::string shared_output(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                          std::string_view extension) {
  std::map<std::string, const TuneInput*> taken;
  for (const TuneInput& input : inputs) {
    const auto [at, fresh] =
        taken.emplace(output_path(choice, input, extension).lexically_normal().string(), &input);
    if (fresh ||
        fs::path(at->second->file).lexically_normal() == fs::path(input.file).lexically_normal())
      continue;
    return at->second->file + " and " + input.file + " would both be written to " + at->first +
           "; convert them into different folders";
  }
  return "";
}

} // namespace

std::string check_output_choice(const OutputChoice& choice, const std::vector<TuneInput>& inputs,
                                std::string_view extension) {
  if (!choice.output.empty() && !choice.dir.empty()) return "give -o FILE or -d DIR, not both";
  if (!choice.output.empty() && inputs.size() > 1)
    return "-o names the output of one tune; give -d DIR for several";
  for (const TuneInput& input : inputs) {
    if (choice.output.empty() && !names_a_file(input))
      return (input.text ? std::string("--text") : std::string("standard input")) +
             ": name the output with -o FILE";
  }
  return choice.output.empty() ? shared_output(choice, inputs, extension) : "";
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
  const fs::path out = output_path(choice, input, extension);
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
