/*
 * Words a title and two warnings from patient groups and recording identities. The title and the
 * patients' warning describe a patient through one shared helper, whose empty result each of them
 * handles in its own way. The warning about repeats groups file indices under a text key and
 * reports the groups with more than one file.
 */
#include "report/patients_shown.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace motion {
namespace {

// "name · ID id (issuer: issuer)", each left out where it is not recorded: the issuer tells two
// patients of one ID apart.
QString name_and_id(const patient_files& patient) {
  QStringList parts;
  if (!patient.patient_name.empty()) parts << QString::fromStdString(patient.patient_name);
  // The issuer appears only along with an ID; a patient with an issuer but neither name nor ID
  // gives an empty string.
  if (!patient.patient_id.empty())
    parts << QStringLiteral("ID ") + QString::fromStdString(patient.patient_id) +
                 (patient.issuer_of_patient_id.empty()
                      ? QString()
                      : QStringLiteral(" (issuer: %1)")
                            .arg(QString::fromStdString(patient.issuer_of_patient_id)));
  return parts.join(QStringLiteral(" \u00b7 "));
}

// Groups of fewer than two files are skipped before this is called, so "1 times" does not arise.
QString times_text(std::size_t times) {
  if (times == 2) return QStringLiteral("twice");
  if (times == 3) return QStringLiteral("three times");
  return QStringLiteral("%1 times").arg(times);
}

}  // namespace

QString title_with_patient(const std::vector<patient_files>& patients, const QString& title) {
  if (patients.size() > 1)
    return QStringLiteral("%1 different patients \u2014 %2").arg(patients.size()).arg(title);
  const QString patient = patients.empty() ? QString() : name_and_id(patients.front());
  return patient.isEmpty() ? title : patient + QStringLiteral(" \u2014 ") + title;
}

QString several_patients_warning(const std::vector<patient_files>& patients) {
  if (patients.size() < 2) return {};
  QStringList lines{QStringLiteral("Recordings of %1 different patients").arg(patients.size())};
  for (const patient_files& patient : patients) {
    QStringList files;
    for (const std::string& file : patient.files)
      files << QFileInfo(QString::fromStdString(file)).fileName();
    QString who = name_and_id(patient);
    if (who.isEmpty()) who = QStringLiteral("No name or ID recorded");
    lines << who + QStringLiteral(": ") + files.join(QStringLiteral(", "));
  }
  return lines.join(QLatin1Char('\n'));
}

QStringList repeated_recordings_warning(
    const std::vector<recording_identity>& identities,
    const std::function<std::string(std::size_t)>& checksum_of) {
  // What makes a recording the same: its UID, else its bytes; in the order of first appearance.
  struct same_recording {
    std::string shown;  // what shows it is the same: "SOPInstanceUID …" or "SHA-256 …"
    std::vector<std::size_t> files;
  };
  std::vector<same_recording> recordings;
  for (std::size_t k = 0; k < identities.size(); ++k) {
    const std::string& uid = identities[k].sop_instance_uid;
    // The key doubles as the text shown. Its prefix keeps UIDs and checksums apart, so a file with
    // a UID never matches one without. checksum_of() is called just for an empty UID, as it may
    // have to read the whole file.
    const std::string shown = uid.empty() ? "SHA-256 " + checksum_of(k) : "SOPInstanceUID " + uid;
    auto same = std::find_if(recordings.begin(), recordings.end(),
                             [&shown](const same_recording& r) { return r.shown == shown; });
    if (same == recordings.end())
      recordings.push_back({shown, {k}});
    else
      same->files.push_back(k);
  }
  QStringList lines;
  for (const same_recording& recording : recordings) {
    if (recording.files.size() < 2) continue;
    QStringList names;
    // Equal names are listed once while the count stays that of the files: a/x.dcm and b/x.dcm
    // give "twice: x.dcm".
    for (const std::size_t k : recording.files) {
      const QString name = QFileInfo(QString::fromStdString(identities[k].file)).fileName();
      if (!names.contains(name)) names << name;
    }
    // Passing the three texts to one arg() call replaces the markers in a single pass, so a "%3"
    // within a file name stays as it is.
    lines << QStringLiteral("The same recording is included %1: %2 (%3)")
                 .arg(times_text(recording.files.size()), names.join(QStringLiteral(", ")),
                      QString::fromStdString(recording.shown));
  }
  return lines;
}

}  // namespace motion
