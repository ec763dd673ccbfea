// Files one DICOM file in an archive with the archive client's store_into_archive, as the tool
// files its session report, for the archive tests to check what the archive then holds:
//
//   store_into_archive_run ARCHIVES_FILE ARCHIVE FILE
//
// Exit status 0 when the archive took it; 1 and the client's message on the error stream when not.

#include <exception>
#include <iostream>

#include "archive/archive_client.h"

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::cerr << "usage: store_into_archive_run ARCHIVES_FILE ARCHIVE FILE\n";
    return 2;
  }
  try {
    motion::store_into_archive(motion::find_archive(argv[2], argv[1]), argv[3]);
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
}
