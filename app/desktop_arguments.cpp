#include "app/desktop_arguments.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "files/file_path.h"

namespace motion {
namespace {

constexpr std::string_view usage =
    "motion-export --archive [NAME] [--patient ID] [--archives PATH]";

// The value of `option` at `arguments[k]`, in either form; none when the argument is not it.
// The separate form takes the next argument, and `k` moves past it. An option whose value may be
// left out (`optional`) has none when the next argument is missing or is another option.
std::optional<std::string> value_of(std::string_view option,
                                    const std::vector<std::string>& arguments, std::size_t& k,
                                    bool optional = false) {
  const std::string_view argument = arguments[k];
  if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
      argument[option.size()] == '=')
    return std::string(argument.substr(option.size() + 1));
  if (argument != option) return std::nullopt;
  const bool given = k + 1 < arguments.size() && !arguments[k + 1].empty() &&
                     !(optional && arguments[k + 1].starts_with("--"));
  if (given) return arguments[++k];
  if (!optional)
    throw archive_error(std::string(option) + " needs a value: " + std::string(usage),
                        error_kind::usage);
  if (k + 1 < arguments.size() && arguments[k + 1].empty()) ++k;  // "" stands for no name
  return std::string();
}

// Where the administrator configures the archives: the machine's file, and the user's where a
// user may have one of their own.
std::string where_configured(const std::vector<std::string>& places) {
  std::string text = "The administrator configures the archives in " + places.back();
  if (places.size() > 1)
    text +=
        " (for every user of this computer) or in " + places[places.size() - 2] + " (for one user)";
  return text +
         ", as the administrator's guide says under \"Archives (PACS)\"; then start "
         "motion-export (archive) again.";
}

}  // namespace

desktop_arguments read_desktop_arguments(const std::vector<std::string>& arguments) {
  desktop_arguments read;
  for (std::size_t k = 1; k < arguments.size(); ++k) {
    if (auto name = value_of("--archive", arguments, k, true)) {
      read.archive = std::move(name);
    } else if (auto patient = value_of("--patient", arguments, k)) {
      read.patient_id = std::move(*patient);
    } else if (auto file = value_of("--archives", arguments, k)) {
      read.archives_file = std::move(*file);
    }
  }
  return read;
}

offered_archives archives_offered(const desktop_arguments& asked) {
  if (asked.archive && !asked.archive->empty())
    return {{find_archive(*asked.archive, asked.archives_file)}, {}};
  const std::vector<std::string> places = archive_configuration_places(asked.archives_file);
  std::error_code error;
  const bool a_file = !asked.archives_file.empty() ||
                      std::any_of(places.begin(), places.end(), [&](const std::string& place) {
                        return std::filesystem::exists(to_fs_path(place), error);
                      });
  if (!a_file) {
    std::string none_of;
    for (const std::string& place : places) none_of += (none_of.empty() ? "" : ", ") + place;
    return {
        {},
        "No archive is configured: none of " + none_of + " exists. " + where_configured(places)};
  }
  // A file given with --archives must be there: it is read, and its absence said.
  const archive_configuration configuration = configured_archives(asked.archives_file);
  offered_archives offered;
  std::string faults;
  for (const configured_archive& archive : configuration.archives) {
    if (archive.settings)
      offered.archives.push_back(*archive.settings);
    else
      faults += "\n" + archive.fault;
  }
  if (configuration.archives.empty())
    offered.note = "No archive is configured: " + configuration.file + " describes none. " +
                   where_configured(places);
  else if (offered.archives.empty())
    offered.note = "No archive can be asked: every section of " + configuration.file +
                   " has a fault." + faults + "\n" + where_configured(places);
  else if (!faults.empty())
    offered.note = "Not offered, as their sections have a fault:" + faults;
  return offered;
}

}  // namespace motion
