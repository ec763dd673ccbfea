/*
 * Carries out the archive actions of the command line: opening the archive the request names, then
 * printing its check, listing the patient's recordings or fetching them for export. Listing and
 * fetching share one query, which throws when nothing matches, so neither goes on with an empty
 * list. In a fetch the paths match the recordings index for index until both are put in the order
 * of their start; the ordered paths then go through the filter on motion channels.
 */
#include "app/archive_run.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

#include "app/interrupt_watch.h"
#include "archive/archive_connection.h"
#include "files/file_path.h"
#include "session/motion_recordings.h"

namespace motion {
namespace {

recording_query query_of(const command_line_request& request) {
  return {request.patient_id, request.from_date, request.to_date, request.study_uid};
}

// The patient's recordings; none is an error that says what was asked.
std::vector<archived_recording> recordings_of(const command_line_request& request,
                                              archive_connection& archive) {
  auto recordings = archive.find(query_of(request));
  if (recordings.empty()) {
    std::string asked = "patient ID " + request.patient_id;
    if (!request.from_date.empty()) asked += ", studies from " + request.from_date;
    if (!request.to_date.empty()) asked += ", studies up to " + request.to_date;
    if (!request.study_uid.empty()) asked += ", study " + request.study_uid;
    throw archive_error("the archive " + archive.settings().name +
                        " holds no waveform recording for " + asked);
  }
  return recordings;
}

// A value on one line of the list: its tabs and line breaks become spaces.
std::string one_field(std::string text) {
  // One character is replaced by one, so "A\tB" becomes "A B" and a CR LF pair two spaces. A tab
  // left in a description would push the later columns of its line one place to the right.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

void check_archive_run(const command_line_request& request, std::ostream& out) {
  // The opened archive is a temporary that lives until the end of this statement, so the result of
  // the check is written before the connection object is destroyed.
  out << open_archive(find_archive(request.archive_name, request.archives_file))->check()
      << std::flush;
}

void list_recordings_run(const command_line_request& request, std::ostream& out) {
  const auto archive = open_archive(find_archive(request.archive_name, request.archives_file));
  // The query comes before the header line, so a patient without recordings gives the error alone
  // and leaves `out` empty.
  const auto recordings = recordings_of(request, *archive);
  out << "patient_id\tpatient_name\tstudy_date\tstudy_description\tseries_description\t"
         "recording_start\tsop_instance_uid\n";
  for (const archived_recording& r : recordings)
    out << one_field(r.patient_id) << '\t' << one_field(r.patient_name) << '\t'
        << one_field(r.study_date) << '\t' << one_field(r.study_description) << '\t'
        << one_field(r.series_description) << '\t' << one_field(r.recording_start) << '\t'
        << one_field(r.sop_instance_uid) << '\n';
  out << std::flush;
}

std::vector<std::string> fetch_for_export(const command_line_request& request,
                                          std::ostream& progress, std::ostream& errors) {
  const auto archive = open_archive(find_archive(request.archive_name, request.archives_file));
  const std::string& name = archive->settings().name;
  auto recordings = recordings_of(request, *archive);
  const std::string folder = request.fetch_folder.empty() ? "." : request.fetch_folder;
  std::vector<std::string> paths;
  {
    // The fetch gets the address of this flag, so the watch has to outlive the call. It ends with
    // the block, before the sorting and filtering.
    const interrupt_watch interruption;
    try {
      paths = archive->fetch(
          recordings, folder,
          [&](std::size_t, const std::string& path) {
            progress << "Fetching - " << native_separators(path) << std::endl;
          },
          &interruption.flag());
    } catch (const archive_error& failure) {
      // An interrupted fetch can surface as an ordinary archive failure. With the flag set it is
      // thrown again with the signal's exit status, which the caller returns; otherwise the
      // failure passes on unchanged.
      if (interruption.flag()) throw fetch_interrupted(failure.what(), interruption.exit_status());
      throw;
    }
    // The signal can also arrive when the fetch no longer stops for it and returns normally.
    // Without this second look the export would go on after the interruption.
    if (interruption.flag())
      throw fetch_interrupted("interrupted after the fetch from the archive " + name +
                                  ": the recordings fetched are whole, nothing was exported",
                              interruption.exit_status());
  }
  // Every path said from here on, and the text file's beside the first, with one separator.
  for (std::string& path : paths) path = native_separators(path);
  // Indexes are sorted instead of the recordings, because `paths` has to be reordered the same
  // way. With starts 10, 08 and 09 the order becomes 1, 2, 0. The sort is stable, so recordings
  // with equal starts keep the order in which the archive gave them.
  std::vector<std::size_t> order(recordings.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return recordings[a].recording_start < recordings[b].recording_start;
  });
  std::vector<std::string> in_order;
  for (const std::size_t index : order) in_order.push_back(paths[index]);
  const std::vector<std::string> files = recordings_with_motion(
      in_order, [&](const std::string& path) { errors << path << left_out_reason << std::endl; });
  if (files.empty())
    throw archive_error("none of the recordings fetched from the archive " + name +
                        " has the three motion channels; nothing was written");
  return files;
}

}  // namespace motion
