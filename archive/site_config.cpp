/*
 * Turns the site's archives INI file into checked archive settings. Text passes through three
 * stages: read_sections splits the stream into raw key/value sections, settings_of checks one
 * section through a section_reader, and read_archive_configuration pairs each section with its
 * settings or its fault. A fault inside a section is kept as text and disables that archive alone,
 * while a fault that belongs to no section throws and ends the reading. configured_archives picks
 * the one file in use, and find_archive picks one section of it, throwing a stored fault only when
 * that archive is asked for.
 */
#include "archive/site_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "files/file_path.h"

namespace motion {
namespace {

// One section of the file as written: its keys and values, and the first fault of its lines.
struct raw_section {
  std::string name;
  std::map<std::string, std::string> values;
  // Empty means no fault so far; read_archive_configuration builds settings only from a section
  // whose fault is still empty.
  std::string fault;
  bool repeated = false;  // a second section of a name given before: its lines are not read
};

std::string trimmed(const std::string& text) {
  // '\r' counts as blank because the file is opened in binary mode, where a CRLF line reaches
  // getline with its '\r' still attached.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The line without its comment: ';' or '#' ends what is read, at the start or after a value.
std::string without_comment(const std::string& line) {
  // The cut is made wherever the character stands, so a value cannot contain ';' or '#': "host =
  // a#b" is read as "host = a". Without either character find_first_of gives npos and the whole
  // line is kept.
  return trimmed(line.substr(0, line.find_first_of(";#")));
}

std::string fault_text(const std::string& file, const std::string& where, const std::string& what) {
  return file + ": " + where + (where.empty() ? "" : ": ") + what;
}

[[noreturn]] void refuse(const std::string& file, const std::string& where,
                         const std::string& what) {
  throw archive_error(fault_text(file, where, what));
}

std::string where_key(const std::string& section, const std::string& key) {
  return "[" + section + "] " + key;
}

// Only the first fault is kept, so the message points to the earliest mistake in the section and
// later ones show once that is corrected.
void note_fault(raw_section& section, std::string fault) {
  if (section.fault.empty()) section.fault = std::move(fault);
}

// Reads the sections in the order written. A line that is neither a section nor a key, a key
// given twice, a section given twice are faults of that section, noted with the line's number;
// a key outside any section and a section's name written wrong are refused, as they belong to
// none.
std::vector<raw_section> read_sections(std::istream& in, const std::string& file) {
  std::vector<raw_section> sections;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = without_comment(line);
    const std::string at = "line " + std::to_string(number);
    if (text.empty()) continue;
    if (text.front() == '[') {
      // For a lone "[" the length wraps round to a huge number, but substr stops at the end of the
      // text and gives an empty name, which is refused below.
      const std::string name = trimmed(text.substr(1, text.size() - 2));
      if (text.back() != ']' || name.empty())
        refuse(file, at, "a section's name is written [NAME]");
      raw_section next{name, {}, {}, false};
      for (auto& section : sections)
        if (section.name == name && !section.repeated) {
          // The fault goes to the first section of that name, so neither of the two is usable:
          // which one was meant cannot be told. A third one is noted on the first as well, where
          // the earlier fault stands.
          note_fault(section, fault_text(file, at, "the archive [" + name + "] is given twice"));
          next.repeated = true;
        }
      // A repeated section is still added so that the keys below it land in it and not in the
      // section before; read_archive_configuration then skips it.
      sections.push_back(std::move(next));
      continue;
    }
    if (sections.empty()) {
      if (text.find('=') == std::string::npos)
        refuse(file, at, "\"" + text + "\" is not KEY = VALUE");
      refuse(file, at, "a key before the first [archive] section");
    }
    raw_section& section = sections.back();
    // Only the first '=' separates, so a value may contain more of them: "key = a=b" gives "a=b".
    // A line starting with '=' gives an empty key, which refuse_unknown_keys later rejects.
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
      note_fault(section, fault_text(file, at, "\"" + text + "\" is not KEY = VALUE"));
      continue;
    }
    const std::string key = trimmed(text.substr(0, equals));
    // emplace leaves the first value in place when the key exists, and its false result is what
    // reveals the duplicate.
    if (!section.values.emplace(key, trimmed(text.substr(equals + 1))).second)
      note_fault(section, fault_text(file, where_key(section.name, key), "is given twice"));
  }
  return sections;
}

// Reads one section's keys into settings, each checked; what is wrong names the key.
class section_reader {
 public:
  section_reader(const raw_section& section, const std::string& file)
      : section_(section), file_(file) {}

  [[noreturn]] void refuse_key(const std::string& key, const std::string& what) const {
    refuse(file_, where_key(section_.name, key), what);
  }

  // The key is marked as read even when it is absent, which is how refuse_unknown_keys learns the
  // keys that exist. A key written without a value is refused, not treated as absent, so a default
  // never replaces it and callers get a non-empty string.
  std::optional<std::string> optional(const std::string& key) {
    read_.insert(key);
    const auto found = section_.values.find(key);
    if (found == section_.values.end()) return std::nullopt;
    if (found->second.empty()) refuse_key(key, "has no value");
    return found->second;
  }

  std::string required(const std::string& key) {
    auto value = optional(key);
    if (!value) refuse_key(key, "is missing");
    return *value;
  }

  // `value` must not be empty, as its first character is looked at; values from optional() and
  // required() meet that.
  int number(const std::string& key, const std::string& value, int lowest, int highest) const {
    int result = 0;
    std::size_t end = 0;
    try {
      result = std::stoi(value, &end);
    } catch (const std::exception&) {
      // stoi throws on text without a number and on one too large for int. An end of 0 cannot
      // equal the size of a non-empty value, so both fall into the refusal below, as does "104x",
      // where stoi stops at 3 of 4 characters.
      end = 0;
    }
    if (end != value.size() || value.front() == '+' || result < lowest || result > highest)
      refuse_key(key, "needs a whole number from " + std::to_string(lowest) + " to " +
                          std::to_string(highest) + ", not \"" + value + "\"");
    return result;
  }

  bool choice(const std::string& key, const std::string& value, const std::string& yes,
              const std::string& no) const {
    if (value != yes && value != no)
      refuse_key(key, "needs " + yes + " or " + no + ", not \"" + value + "\"");
    return value == yes;
  }

  // The lower limit of one character comes from required(), which refuses an empty value. Spaces
  // around the title are already trimmed, those inside it stay.
  std::string ae_title(const std::string& key) {
    const std::string value = required(key);
    bool printable = true;
    for (const unsigned char c : value) printable = printable && c >= 0x20 && c < 0x7f && c != '\\';
    if (value.size() > 16 || !printable)
      refuse_key(key,
                 "needs an AE title of 1 to 16 characters (letters, digits, spaces and "
                 "punctuation except \\), not \"" +
                     value + "\"");
    return value;
  }

  // Opens the file only to see that it can be read, so a wrong path is reported with its key here
  // and not at the first connection. The path is returned as written.
  std::string readable_file(const std::string& key, const std::string& value) const {
    std::ifstream probe(to_fs_path(value), std::ios::binary);
    if (!probe) refuse_key(key, "names \"" + value + "\", which cannot be read");
    return value;
  }

  // Must run after every key has been asked for, or a valid key not yet read would be refused. The
  // map is sorted, so of several unknown keys the alphabetically first is named.
  void refuse_unknown_keys() const {
    for (const auto& [key, value] : section_.values)
      if (!read_.contains(key)) refuse_key(key, "is not a key of an archive");
  }

 private:
  // Held by reference: the section and the file name must outlive the reader.
  const raw_section& section_;
  const std::string& file_;
  std::set<std::string> read_;
};

// Each protocol there is is one value here and one class under archive_connection.
void read_protocol(section_reader& read, archive_settings& archive) {
  const std::string protocol = read.optional("protocol").value_or("dicom");
  if (protocol != "dicom") read.refuse_key("protocol", "needs dicom, not \"" + protocol + "\"");
  archive.protocol = archive_protocol::dicom;
}

void read_retrieve(section_reader& read, archive_settings& archive) {
  const std::string method = read.optional("retrieve").value_or("get");
  archive.retrieve =
      read.choice("retrieve", method, "move", "get") ? retrieve_method::move : retrieve_method::get;
  // Asked for whatever the method is, so that with get a move_port is refused for its real reason
  // and not as an unknown key.
  const auto move_port = read.optional("move_port");
  if (archive.retrieve == retrieve_method::move && !move_port)
    read.refuse_key("move_port", "is missing (retrieve = move needs it)");
  if (archive.retrieve == retrieve_method::get && move_port)
    read.refuse_key("move_port", "is only for retrieve = move");
  if (move_port) archive.move_port = read.number("move_port", *move_port, 1, 65535);
}

// Needs archive.retrieve, so read_retrieve has to run first. Which keys must or must not be
// present is settled before any file is opened.
void read_tls(section_reader& read, archive_settings& archive) {
  archive.tls = read.choice("tls", read.optional("tls").value_or("no"), "yes", "no");
  const auto ca = read.optional("ca_file");
  const auto certificate = read.optional("certificate_file");
  const auto key = read.optional("key_file");
  if (!archive.tls) {
    for (const char* name : {"ca_file", "certificate_file", "key_file"})
      if (read.optional(name)) read.refuse_key(name, "is only for tls = yes");
    return;
  }
  if (!ca) read.refuse_key("ca_file", "is missing (tls = yes needs it)");
  // Names the missing one of the pair: with only certificate_file given, the fault is on key_file.
  if (certificate.has_value() != key.has_value())
    read.refuse_key(certificate ? "key_file" : "certificate_file",
                    "is missing (certificate_file and key_file go together)");
  if (!certificate && archive.retrieve == retrieve_method::move)
    read.refuse_key("certificate_file",
                    "is missing (with tls = yes, retrieve = move needs our "
                    "certificate: the archive sends to us over TLS)");
  archive.ca_file = read.readable_file("ca_file", *ca);
  if (certificate) {
    archive.certificate_file = read.readable_file("certificate_file", *certificate);
    archive.key_file = read.readable_file("key_file", *key);
  }
}

// Throws archive_error at the first key that fails, so the order here decides which of several
// mistakes is reported. Keys left out keep the defaults of archive_settings, such as a timeout of
// 30 seconds.
archive_settings settings_of(const raw_section& section, const std::string& file) {
  section_reader read(section, file);
  archive_settings archive;
  archive.name = section.name;
  archive.source_file = file;
  read_protocol(read, archive);
  archive.host = read.required("host");
  archive.port = read.number("port", read.required("port"), 1, 65535);
  archive.called_ae = read.ae_title("called_ae");
  archive.calling_ae = read.ae_title("calling_ae");
  read_retrieve(read, archive);
  read_tls(read, archive);
  if (const auto timeout = read.optional("timeout"))
    archive.timeout_seconds = read.number("timeout", *timeout, 1, 3600);
  read.refuse_unknown_keys();
  return archive;
}

// A variable that is unset and one set to nothing both give an empty string, and the callers treat
// them alike.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::vector<std::string> archive_configuration_places(const std::string& given) {
  std::vector<std::string> places;
  if (!given.empty()) places.push_back(given);
#ifdef _WIN32
  if (const std::string user = environment("APPDATA"); !user.empty())
    places.push_back(user + "\\motion-export\\archives.ini");
  if (const std::string machine = environment("ProgramData"); !machine.empty())
    places.push_back(machine + "\\motion-export\\archives.ini");
#else
  std::string user = environment("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset and HOME=/home/u the user's place is
  // /home/u/.config/motion-export/archives.ini; with neither set, only the machine's place
  // follows.
  if (user.empty() && !environment("HOME").empty()) user = environment("HOME") + "/.config";
  if (!user.empty()) places.push_back(user + "/motion-export/archives.ini");
  places.push_back("/etc/motion-export/archives.ini");
#endif
  return places;
}

std::vector<configured_archive> read_archive_configuration(const std::string& path) {
  std::ifstream in(to_fs_path(path), std::ios::binary);
  if (!in) refuse(path, "", "the archives' configuration cannot be read");
  std::vector<configured_archive> archives;
  for (const raw_section& section : read_sections(in, path)) {
    if (section.repeated) continue;
    configured_archive archive{section.name, std::nullopt, section.fault};
    if (archive.fault.empty()) {
      try {
        archive.settings = settings_of(section, path);
      } catch (const archive_error& fault) {
        // Caught per section, so the loop goes on to the archives after it.
        archive.fault = fault.what();
      }
    }
    archives.push_back(std::move(archive));
  }
  // getline ends its loop the same way at the end of the file and on a read error; only bad()
  // tells them apart. Without this a file read halfway would pass as a shorter list of archives.
  if (in.bad()) refuse(path, "", "the archives' configuration cannot be read to its end");
  return archives;
}

archive_configuration configured_archives(const std::string& given_file) {
  std::error_code error;
  const auto places = archive_configuration_places(given_file);
  for (const std::string& place : places) {
    // The given file skips the existence test: if it is absent, reading it throws with its name
    // instead of falling through to the user's or the machine's file. For the others, an error
    // while looking counts as not existing.
    if (place != given_file && !std::filesystem::exists(to_fs_path(place), error)) continue;
    // The first file found is the only one used; archives of later places are not merged in.
    return {place, read_archive_configuration(place)};
  }
  std::string listed;
  for (const std::string& place : places) listed += (listed.empty() ? "" : ", ") + place;
  throw archive_error("no archives are configured: none of " + listed + " exists");
}

archive_settings find_archive(const std::string& name, const std::string& given_file) {
  const archive_configuration configuration = configured_archives(given_file);
  const auto& archives = configuration.archives;
  for (const configured_archive& archive : archives) {
    if (archive.name != name) continue;
    if (!archive.settings) throw archive_error(archive.fault);
    return *archive.settings;
  }
  // The names there are, as a reader looks for a typing mistake: "only [A], [B] and [C]".
  std::string names;
  // The last name is joined by " and " and those between by ", "; with two archives k = 1 is
  // already the last, giving "[A] and [B]". Archives with a fault are listed too, since their
  // names are still valid to ask for.
  for (std::size_t k = 0; k < archives.size(); ++k)
    names += std::string(k == 0                     ? ""
                         : k + 1 == archives.size() ? " and "
                                                    : ", ") +
             "[" + archives[k].name + "]";
  throw archive_error(configuration.file + ": no archive [" + name + "] is configured" +
                      (archives.empty() ? ": the file describes no archive" : ", only " + names));
}

}  // namespace motion
