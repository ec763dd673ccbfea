/*
 * Streams files through a SHA-256 hash, a single one directly or a list as parallel tasks, and
 * turns a failed open or read into an export_error.
 */
#include "report/file_checksum.h"

#include <QCryptographicHash>
#include <QFile>

#include "files/export_error.h"

namespace motion {

std::string sha256_of_file(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw export_error(path +
                       ": cannot be read for its checksum: " + file.errorString().toStdString());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reading can still fail after a successful open; addData() then returns false.
  if (!hash.addData(&file))
    throw export_error(path +
                       ": cannot be read for its checksum: " + file.errorString().toStdString());
  return hash.result().toHex().toStdString();
}

std::vector<std::string> sha256_of_files(const std::vector<std::string>& paths,
                                         const parallel_plan& plan) {
  std::vector<std::string> checksums(paths.size());
  // The results are sized beforehand and task k writes only element k, so no lock is needed.
  parallel_for(
      paths.size(), [&](std::size_t k) { checksums[k] = sha256_of_file(paths[k]); }, plan);
  return checksums;
}

}  // namespace motion
