/*
 * Words the window's title and its warning about mixed patients. Both describe a patient through
 * name_and_id, whose empty result means that neither name nor ID is recorded, and each caller
 * handles that case itself.
 */
#include "plot/patients_shown.h"

#include <QFileInfo>
#include <QStringList>

namespace motion {
namespace {

// "name · ID id", either left out where it is not recorded.
QString name_and_id(const patient_files& patient) {
  // Joining a list puts the separator in only when both parts are present.
  QStringList parts;
  if (!patient.patient_name.empty()) parts << QString::fromStdString(patient.patient_name);
  if (!patient.patient_id.empty())
    parts << QStringLiteral("ID ") + QString::fromStdString(patient.patient_id);
  return parts.join(QStringLiteral(" \u00b7 "));
}

}  // namespace

QString title_with_patient(const std::vector<patient_files>& patients, const QString& title) {
  if (patients.size() > 1)
    return QStringLiteral("%1 different patients \u2014 %2").arg(patients.size()).arg(title);
  // An empty list and a patient without identifiers both end as empty text, which leaves the title
  // alone.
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
    // Keeps a line from starting with a bare colon.
    if (who.isEmpty()) who = QStringLiteral("No name or ID recorded");
    lines << who + QStringLiteral(": ") + files.join(QStringLiteral(", "));
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace motion
