#include "app/qt_settings_for_the_run.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace motion {
namespace {

const QString organization = QStringLiteral("QtProject");  // the dialogs' settings file or key
const QString dialog_group = QStringLiteral("FileDialog");

#ifndef Q_OS_WIN
// Where Qt keeps the user's settings files when told nothing.
QString user_settings_folder() {
  const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, organization);
  return QFileInfo(probe.fileName()).absolutePath();
}
#endif

}  // namespace

qt_settings_for_the_run::qt_settings_for_the_run() {
#ifdef Q_OS_WIN
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization);
  settings.beginGroup(dialog_group);
  for (const QString& key : settings.allKeys()) remembered_.insert(key, settings.value(key));
  settings.endGroup();
  settings.remove(dialog_group);  // nor does the run start from what others remembered
#else
  folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/motion-export-settings-XXXXXX"));
  if (!folder_->isValid()) return;
  previous_folder_ = user_settings_folder();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_->path());
#endif
}

qt_settings_for_the_run::~qt_settings_for_the_run() {
#ifdef Q_OS_WIN
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization);
  settings.remove(dialog_group);
  settings.beginGroup(dialog_group);
  for (auto value = remembered_.cbegin(); value != remembered_.cend(); ++value)
    settings.setValue(value.key(), value.value());
#else
  // Settings opened after this would otherwise be written into the removed folder, making it
  // again.
  if (!folder_->isValid()) return;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous_folder_);
#endif
}

QString qt_settings_for_the_run::folder() const {
  return folder_ != nullptr && folder_->isValid() ? folder_->path() : QString();
}

}  // namespace motion
