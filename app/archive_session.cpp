#include "app/archive_session.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <exception>
#include <new>

#include "app/standard_streams.h"
#include "files/export_error.h"
#include "session/export_run.h"
#include "session/motion_recordings.h"
#include "waveform/recording_identity.h"
#include "window/archive_window.h"
#include "window/show_motion_traces.h"

namespace motion {
namespace {

// The files' identifiers for the window, read again once the text file is written. The export has
// succeeded by then, so a file whose header cannot be read now costs the window only its
// identifiers: all of them, as some without the others could hide a second patient.
std::vector<recording_identity> identities_for_the_window(const std::vector<file_rows>& files) {
  std::vector<recording_identity> identities;
  try {
    for (const file_rows& file : files) identities.push_back(read_recording_identity(file.path));
  } catch (const export_error& failure) {
    print_error("motion-export",
                std::string(failure.what()) + " (the window shows no patient identifiers)");
    return {};
  }
  return identities;
}

// The fetched files the export takes: as motion-export-cli does, a recording without the three
// motion channels is left out, deleted and named (in `left_out`, and on the error stream).
std::vector<std::string> files_for_export(const std::vector<std::string>& paths,
                                          QStringList& left_out) {
  return recordings_with_motion(paths, [&](const std::string& path) {
    print_error("motion-export", path + std::string(left_out_reason));
    left_out << QString::fromStdString(path);
  });
}

// What the archive window does with a fetch: the export and the traces, or the export's failure
// in its own words. The recordings left out are named in the archive window before the traces
// show, and it stays in sight beside them.
void export_fetched(archive_window& window, const std::vector<std::string>& paths,
                    std::ostream& progress) {
  window.set_traces_shown(true);
  try {
    QStringList left_out;
    const std::vector<std::string> files = files_for_export(paths, left_out);
    std::vector<std::string> named;
    for (const QString& path : left_out) named.push_back(path.toStdString());
    window.left_out(named, files.empty());
    if (!files.empty()) export_and_show_traces(files, progress, window.archive());
  } catch (const std::bad_alloc&) {
    window.say(QStringLiteral("The recordings could not be exported: out of memory"), true);
  } catch (...) {
    window.say(QStringLiteral("The recordings were fetched but could not be exported.\n%1")
                   .arg(QString::fromStdString(words_of(std::current_exception()))),
               true);
  }
  window.set_traces_shown(false);
}

}  // namespace

void export_and_show_traces(const std::vector<std::string>& datafiles, std::ostream& progress,
                            const archive_settings* archive) {
  const export_result result = run_export(datafiles, progress);
  show_motion_traces(result.figures_df(), result.chs, result.files, result.sampling_frequency,
                     identities_for_the_window(result.files), archive, &result.df);
}

void run_archive_session(const std::vector<archive_settings>& archives, const QString& patient_id,
                         std::ostream& progress, const QString& note) {
  // The run ends with the archive window, not with a trace window.
  QApplication::setQuitOnLastWindowClosed(false);
  archive_window window(archives, patient_id, note);
  QObject::connect(
      &window, &archive_window::fetched, &window,
      [&](const std::vector<std::string>& paths) { export_fetched(window, paths, progress); });
  QEventLoop until_closed;
  QObject::connect(&window, &archive_window::closed, &until_closed, &QEventLoop::quit);
  window.show();
  until_closed.exec();
}

}  // namespace motion
