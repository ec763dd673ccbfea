#include "report/file_checksum.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "files/export_error.h"

namespace motion {

std::string sha256_of_file(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw export_error(path +
                       ": cannot be read for its checksum: " + file.errorString().toStdString());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file))
    throw export_error(path +
                       ": cannot be read for its checksum: " + file.errorString().toStdString());
  return hash.result().toHex().toStdString();
}

std::vector<std::string> sha256_of_files(const std::vector<std::string>& paths) {
  std::vector<std::string> checksums(paths.size());
  std::vector<std::exception_ptr> failures(paths.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k; (k = next++) < paths.size();) {
      try {
        checksums[k] = sha256_of_file(paths[k]);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  const std::size_t helpers =
      std::min<std::size_t>(paths.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
  std::vector<std::thread> threads;
  for (std::size_t h = 0; h < helpers; ++h) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return checksums;
}

}  // namespace motion
