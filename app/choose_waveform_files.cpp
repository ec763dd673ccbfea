#include "choose_waveform_files.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QTreeView>
#include <chrono>

#include "app/folder_within_reach.h"
#include "initial_folder.h"
#include "session/built_in_settings.h"

namespace motion {
namespace {

QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Two thirds of the screen, so that the columns of the detail view show whole; never smaller than
// the dialog's own size, never larger than the screen's free area.
QSize dialog_size(const QFileDialog& dialog) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return dialog.size();
  const QSize available = screen->availableGeometry().size();
  return (available * 2 / 3).expandedTo(dialog.sizeHint()).boundedTo(available);
}

// In the detail view, size, type and date fit their contents and the name takes the rest (Qt's
// own widths cut a date with seconds short). A platform's native dialog has no such view.
void fit_detail_columns(QFileDialog& dialog) {
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr) return;
  QHeaderView* header = details->header();
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

}  // namespace

QString dialog_start_folder(const std::string& built_in, std::chrono::milliseconds patience) {
  // The built-in folder is on a file server: when that cannot be reached, the dialog opens at once
  // rather than after the network's time-out.
  if (is_folder_within(built_in, patience)) return QString::fromStdString(built_in);
  // Documents can be redirected to a server as well; a short look is enough for a local disk.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() &&
      is_folder_within(documents.toStdString(), std::chrono::milliseconds(250)))
    return documents;
  return QDir::homePath();
}

std::unique_ptr<QFileDialog> make_waveform_dialog(const QString& start_folder) {
  // Never an empty folder: with none given, Qt opens where a dialog of this process last was
  // (`lastVisited`), or else in the working folder (a shortcut's, perhaps on the server), either
  // of which may be the server that no longer answers.
  const QString filters = qt_text(dialog_filters);
  auto dialog =
      std::make_unique<QFileDialog>(nullptr, qt_text(dialog_title), start_folder, filters);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->selectNameFilter(filters.section(QStringLiteral(";;"), 0, 0));
  dialog->resize(dialog_size(*dialog));
  fit_detail_columns(*dialog);
  return dialog;
}

std::vector<std::string> choose_waveform_files() {
  const auto dialog =
      make_waveform_dialog(dialog_start_folder(initial_folder, std::chrono::seconds(1)));
  std::vector<std::string> paths;
  if (dialog->exec() != QDialog::Accepted) return paths;
  // Qt hands paths back with "/" on every system; a Windows user chose, and reads, them with "\".
  for (const QString& path : dialog->selectedFiles())
    paths.push_back(QDir::toNativeSeparators(path).toStdString());
  return paths;
}

}  // namespace motion
