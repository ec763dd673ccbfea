#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace motion {

// The tool keeps nothing between runs. Qt's file dialogs do: each one, when it closes, writes its
// folder, history and view into the user's settings (QSettings(UserScope, "QtProject"), in
// Qt's native format: ~/.config/QtProject.conf on Linux, the registry on Windows), and the next
// run's dialog reads them back (its history, sidebar and view: places on a file server, perhaps,
// that may no longer answer). While an object of this type lives, the dialogs start from nothing
// remembered and what they write is kept to the run: on Linux and other systems whose native format
// is a file, Qt's user settings are in a temporary folder, removed with the object; on Windows,
// whose registry cannot be moved, the dialogs' group of settings is emptied, and put back as it was
// at the end. Make it before the first dialog and keep it until the last one is gone (around the
// QApplication). What a platform's own native dialog remembers by itself is the system's.
class qt_settings_for_the_run {
 public:
  qt_settings_for_the_run();
  ~qt_settings_for_the_run();
  qt_settings_for_the_run(const qt_settings_for_the_run&) = delete;
  qt_settings_for_the_run& operator=(const qt_settings_for_the_run&) = delete;

  // Where Qt's settings are kept during the run; empty on Windows, and if no temporary folder
  // could be made, in which case Qt keeps them where it always does (a dialog's memory is not
  // worth failing a run).
  QString folder() const;

 private:
  std::unique_ptr<QTemporaryDir> folder_;  // not on Windows
  QString previous_folder_;                // Qt's own choice, taken back at the end
  QMap<QString, QVariant> remembered_;     // the dialogs' group as it was (Windows)
};

}  // namespace motion
