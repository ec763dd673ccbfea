#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/export_error.h"

namespace motion {

// How the archive is spoken to: the protocol key of its section. DICOM's network services are
// the only one yet; each value has its class under archive_connection.
enum class archive_protocol { dicom };

// How recordings are fetched: C-GET on the association we open, or C-MOVE to a storage service of
// ours that listens on move_port while the move runs.
enum class retrieve_method { get, move };

// One archive of the site's configuration file: one INI section.
struct archive_settings {
  std::string name;  // the section's name, as --archive names it
  archive_protocol protocol = archive_protocol::dicom;
  std::string host;
  int port = 0;            // 1..65535
  std::string called_ae;   // the archive's AE title
  std::string calling_ae;  // ours
  retrieve_method retrieve = retrieve_method::get;
  int move_port = 0;  // with retrieve = move: where we receive; 0 otherwise
  bool tls = false;
  std::string ca_file;           // with tls: the archive's certificate is verified against it
  std::string certificate_file;  // optional, ours
  std::string key_file;          // with certificate_file
  int timeout_seconds = 30;      // for connecting, and for each answer
  std::string source_file;       // the configuration file it was read from, for messages
};

// The archives configuration file's places, in the order they are looked for: the one given with
// --archives (if any), the user's, the machine's. Only existing files matter to the caller.
std::vector<std::string> archive_configuration_places(const std::string& given);

// One section of a configuration file: its archive, or what is wrong with it. A section's fault
// (a bad value, a missing key, a ca_file that cannot be read) stops only that archive: the
// others of the file work.
struct configured_archive {
  std::string name;
  std::optional<archive_settings> settings;  // empty where the section has a fault
  std::string fault;  // "FILE: [NAME] key: what is wrong", or "FILE: line N: ..."
};

// The sections of one configuration file, in the order written. Throws archive_error naming the
// file for what belongs to no section (a key before the first section, a line that should be a
// section's name and is not), or a file that cannot be read.
std::vector<configured_archive> read_archive_configuration(const std::string& path);

// The archives of the configuration in use: the first file that exists among the places (a file
// given with --archives must exist). Throws archive_error when there is none.
struct archive_configuration {
  std::string file;
  std::vector<configured_archive> archives;
};
archive_configuration configured_archives(const std::string& given_file);

// The archive `name` of the configuration in use. Throws archive_error when there is none, when
// it lacks `name` (naming the archives it has, or saying that it describes none, as the Debian
// package installs it) or when that section has a fault (its fault).
archive_settings find_archive(const std::string& name, const std::string& given_file);

}  // namespace motion
