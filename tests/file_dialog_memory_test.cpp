// The file-open dialog and what Qt remembers of earlier dialogs: the folder the last one showed
// (`lastVisited`, in the process and in Qt's settings), its history and its view. The dialog must
// open on a folder of this computer when the built-in start folder cannot be reached, whatever
// was remembered; and what the dialogs remember must end with the run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <memory>
#include <string>

#include "app/choose_waveform_files.h"
#include "app/qt_settings_for_the_run.h"

namespace motion {
namespace {

using namespace std::chrono_literals;

QString canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

// Qt's memory of a dialog that showed `folder`, as a dialog of an earlier run leaves it in the
// user's settings.
void remember_folder(const QString& folder) {
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  settings.beginGroup(QStringLiteral("FileDialog"));
  settings.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(folder).toString());
  settings.setValue(QStringLiteral("history"), QStringList{QUrl::fromLocalFile(folder).toString()});
  settings.endGroup();
  settings.sync();
}

// The folder that Qt's settings say the last dialog showed (empty if none).
QString remembered_folder() {
  const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  return QUrl(settings.value(QStringLiteral("FileDialog/lastVisited")).toString()).toLocalFile();
}

// The folder a shown dialog shows, once it is on the screen (offscreen).
QString shown_folder(QFileDialog& dialog) {
  dialog.open();
  const bool shown = QTest::qWaitFor([&dialog] { return dialog.isVisible(); }, 10000);
  QString folder = dialog.directory().absolutePath();
  dialog.reject();
  return shown ? folder : QStringLiteral("(the dialog did not show within 10 s)");
}

// The built-in start folder, on a server that cannot be reached: here, a folder that is not there
// (the wait a real one causes is bounded by the reachability check, see start_folder_test). And
// the folder a dialog of an earlier run showed when the server could be reached: here, a folder
// that is there, so that Qt shows it when it is let.
class file_dialog_memory : public ::testing::Test {
 protected:
  QTemporaryDir place;
  QString out_of_reach() const { return place.filePath(QStringLiteral("server/waveforms")); }
  QString last_seen() const { return place.filePath(QStringLiteral("server as last seen")); }
  void SetUp() override {
    ASSERT_TRUE(place.isValid());
    ASSERT_TRUE(QDir().mkpath(last_seen()));
  }
};

TEST_F(file_dialog_memory, a_remembered_folder_does_not_open_the_dialog_when_out_of_reach) {
  const qt_settings_for_the_run settings;
  remember_folder(last_seen());

  // The fault: a dialog given no folder opens on the one remembered, which would be the server's
  // and wait for the network's time-out. Qt 6.4 takes it from its memory of this process's
  // dialogs (an earlier one showed it), or else opens on the working folder; its settings'
  // lastVisited it then overrides, but keeps their history and sidebar.
  { QFileDialog earlier(nullptr, QStringLiteral("earlier"), last_seen()); }
  {
    QFileDialog unguided(nullptr, QStringLiteral("unguided"), QString());
    EXPECT_EQ(unguided.directory().absolutePath().toStdString(), last_seen().toStdString())
        << "Qt's dialog no longer opens on its remembered folder: this test shows nothing";
  }

  const QString start = dialog_start_folder(out_of_reach().toStdString(), 1s);
  EXPECT_NE(start.toStdString(), out_of_reach().toStdString());
  EXPECT_TRUE(QFileInfo(start).isDir()) << start.toStdString();
  const auto dialog = make_waveform_dialog(start);
  const QString shown = canonical(shown_folder(*dialog));
  EXPECT_EQ(shown.toStdString(), canonical(start).toStdString());
  EXPECT_NE(shown.toStdString(), canonical(last_seen()).toStdString());
}

TEST_F(file_dialog_memory, a_built_in_folder_at_hand_opens_the_dialog_whatever_was_remembered) {
  const qt_settings_for_the_run settings;
  const QString at_hand = place.filePath(QStringLiteral("waveforms"));
  ASSERT_TRUE(QDir().mkpath(at_hand));
  remember_folder(last_seen());

  const QString start = dialog_start_folder(at_hand.toStdString(), 5s);
  EXPECT_EQ(start.toStdString(), at_hand.toStdString());
  const auto dialog = make_waveform_dialog(start);
  EXPECT_EQ(canonical(shown_folder(*dialog)).toStdString(), canonical(at_hand).toStdString());
}

#ifndef _WIN32
// Which local folder: the user's documents where there are any, home otherwise. (On Windows the
// documents folder always exists and comes from the system, not from HOME.)
TEST_F(file_dialog_memory, out_of_reach_the_dialog_opens_on_the_documents_or_else_home) {
  const qt_settings_for_the_run settings;
  remember_folder(last_seen());
  const QByteArray real_home = qgetenv("HOME");
  struct home_case {
    const char* what;
    bool has_documents;
    const char* expected;  // under the home folder
  };
  for (const home_case& each : {home_case{"a home with Documents", true, "Documents"},
                                home_case{"a home without Documents", false, ""}}) {
    SCOPED_TRACE(each.what);
    const QString home = place.filePath(QString::fromLatin1(each.what));
    ASSERT_TRUE(QDir().mkpath(home));
    if (each.has_documents) {
      ASSERT_TRUE(QDir(home).mkdir(QStringLiteral("Documents")));
    }
    qputenv("HOME", QFile::encodeName(home));
    const QString expected = QDir(home).filePath(QString::fromLatin1(each.expected));

    const QString start = dialog_start_folder(out_of_reach().toStdString(), 1s);
    EXPECT_EQ(canonical(start).toStdString(), canonical(expected).toStdString());
    const auto dialog = make_waveform_dialog(start);
    EXPECT_EQ(canonical(shown_folder(*dialog)).toStdString(), canonical(expected).toStdString());
  }
  qputenv("HOME", real_home);
}

// Without the run's settings, a dialog writes its memory into the user's configuration, here the
// test's own (the test main points HOME and XDG_CONFIG_HOME to a temporary folder): this is what
// the run's settings keep from happening.
TEST_F(file_dialog_memory, without_the_runs_settings_a_dialog_leaves_its_memory_behind) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  ASSERT_TRUE(config.startsWith(QFile::decodeName(qgetenv("HOME"))))
      << "the user's configuration is not the test's own: " << config.toStdString();
  const QString conf = QDir(config).filePath(QStringLiteral("QtProject.conf"));
  QFile::remove(conf);
  { QFileDialog dialog(nullptr, QStringLiteral("unguided"), place.path()); }
  EXPECT_TRUE(QFileInfo::exists(conf));
  QFile::remove(conf);
}
#endif

// What another program's dialog left in Qt's settings is there again after the run, and what the
// run's dialog wrote is gone: on Linux the run's settings were a temporary folder, removed; on
// Windows the registry's group is put back.
TEST_F(file_dialog_memory, the_dialogs_memory_ends_with_the_run) {
  const QTemporaryDir elsewhere;
  const QString before = elsewhere.path();
  remember_folder(before);
  QString folder;
  {
    const qt_settings_for_the_run settings;
    folder = settings.folder();
#ifndef _WIN32
    ASSERT_FALSE(folder.isEmpty());
#endif
    EXPECT_EQ(remembered_folder().toStdString(), "") << "the run starts with nothing remembered";
    {
      const auto dialog = make_waveform_dialog(place.path());
      shown_folder(*dialog);
    }
    // The dialog did write its memory, where the run's dialogs read it.
    EXPECT_EQ(remembered_folder().toStdString(), place.path().toStdString());
  }
  EXPECT_EQ(remembered_folder().toStdString(), before.toStdString());
  if (!folder.isEmpty()) {
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
  }
#ifndef _WIN32
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QFile conf(QDir(config).filePath(QStringLiteral("QtProject.conf")));
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  EXPECT_FALSE(conf.readAll().contains(QUrl::fromLocalFile(place.path()).toEncoded()));
#endif
}

}  // namespace
}  // namespace motion
