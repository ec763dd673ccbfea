/*
 * Turns patient IDs, start times and UIDs into the folder and file names under which fetched
 * recordings are stored. The helpers in the unnamed namespace judge characters, device names and
 * digits, and the functions after them build strings from their arguments without shared state.
 * fetch_folder_fault goes through folder_name_for_patient as well, so that the folder it tries is
 * the one the recordings are later written to.
 */
#include "archive/recording_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "files/destination_check.h"
#include "files/file_path.h"

namespace motion {
namespace {

// Takes an unsigned char because a signed one would make the bytes of UTF-8 letters negative, thus
// below 0x20, and turn them into '_'.
bool unsafe_in_file_name(unsigned char c) {
  return c < 0x20 || c == 0x7f ||
         std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, alone or before an extension, in any case.
bool is_device_name(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

std::string digits_of(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

}  // namespace

std::string folder_name_for_patient(const std::string& patient_id) {
  std::string name;
  for (const char c : patient_id)
    name += unsafe_in_file_name(static_cast<unsigned char>(c)) ? '_' : c;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // An ID of nothing but dots and spaces, such as "..", has been trimmed away by now, so it cannot
  // lead to the parent folder.
  if (name.empty()) return "_";
  if (is_device_name(name)) return "_" + name;
  return name;
}

std::string recording_file_name(const std::string& recording_start,
                                const std::string& sop_instance_uid) {
  // The offset from UTC after the time is left out of the name.
  std::string_view start = recording_start;
  // The search starts at index 10, past the hyphens of the date: "2024-03-05 14:07:09 +0100" is
  // cut at the plus sign and gives 20240305-140709.
  if (const auto offset = start.find_first_of("+-", 10);
      offset != std::string_view::npos && start.size() > 10)
    start = start.substr(0, offset);
  const std::string digits = digits_of(start);
  std::string stamp = digits.substr(0, 8);
  if (digits.size() > 8) stamp += "-" + digits.substr(8, 6);
  if (stamp.empty()) stamp = "unknown";
  return stamp + "_" + sop_instance_uid + ".dcm";
}

std::string partial_file_name(const std::string& sop_instance_uid) {
  return "." + sop_instance_uid + ".part";
}

bool is_uid(const std::string& uid) {
  if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.') return false;
  return std::all_of(uid.begin(), uid.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

std::string fetch_folder_fault(const std::string& folder, const std::string& patient_id) {
  auto fault = folder_destination_fault_of(folder + "/" + folder_name_for_patient(patient_id));
  if (!fault) return {};
  fault->place = native_separators(fault->place);
  return describe(*fault);
}

}  // namespace motion
