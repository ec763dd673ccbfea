#include "choose_waveform_files.h"

#include <QFileDialog>
#include <QString>
#include <chrono>

#include "app/built_in_settings.h"
#include "app/folder_within_reach.h"
#include "initial_folder.h"

namespace motion {
namespace {

QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::vector<std::string> choose_waveform_files() {
  // An unreachable start folder is left out, so the dialog opens where it opens by default. The
  // folder is on a file server: when that cannot be reached, the dialog opens at once rather
  // than after the network's time-out.
  QString start_folder;
  if (is_folder_within(initial_folder, std::chrono::seconds(1)))
    start_folder = QString::fromUtf8(initial_folder);

  const QString filters = qt_text(dialog_filters);
  QString selected_filter = filters.section(QStringLiteral(";;"), 0, 0);
  const QStringList chosen = QFileDialog::getOpenFileNames(nullptr, qt_text(dialog_title),
                                                           start_folder, filters, &selected_filter);
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  return paths;
}

}  // namespace motion
