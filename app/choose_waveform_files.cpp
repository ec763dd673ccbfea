#include "choose_waveform_files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

#include "app/built_in_settings.h"
#include "initial_folder.h"

namespace motion {
namespace {

QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::vector<std::string> choose_waveform_files() {
  // An unreachable start folder is left out, so the dialog opens where it opens by default.
  QString start_folder = QString::fromUtf8(initial_folder);
  if (!QFileInfo(start_folder).isDir()) start_folder.clear();

  const QString filters = qt_text(dialog_filters);
  QString selected_filter = filters.section(QStringLiteral(";;"), 0, 0);
  const QStringList chosen = QFileDialog::getOpenFileNames(nullptr, qt_text(dialog_title),
                                                           start_folder, filters, &selected_filter);
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  return paths;
}

}  // namespace motion
