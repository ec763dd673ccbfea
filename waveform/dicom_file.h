#pragma once

#include <memory>
#include <string>

class DcmDataset;
class DcmTagKey;

namespace motion {

// A DICOM Part 10 file parsed by DCMTK. Values longer than a few kilobytes are not read while the
// file is parsed: DCMTK only checks that the file holds them, and reads them from the file when
// they are asked for, so the file stays open as long as the parse lasts.
class dicom_file {
 public:
  // Reads and parses the file at `path` (given as UTF-8). Files without the 128-byte preamble and
  // "DICM" prefix are refused. Throws export_error naming the file and what is wrong.
  static std::unique_ptr<dicom_file> read(const std::string& path);
  // The same, but the data set is parsed only up to its WaveformSequence (5400,0100): the
  // identifiers before it, without the waveforms, however long or damaged they are.
  static std::unique_ptr<dicom_file> read_header(const std::string& path);

  ~dicom_file();
  dicom_file(const dicom_file&) = delete;
  dicom_file& operator=(const dicom_file&) = delete;

  DcmDataset& dataset();
  // Whether the data set's transfer syntax stores numbers most significant byte first.
  bool big_endian() const;

 private:
  struct parts;
  static std::unique_ptr<dicom_file> parse(const std::string& path, const DcmTagKey& stop_at);
  explicit dicom_file(std::unique_ptr<parts> parts);
  std::unique_ptr<parts> parts_;
};

}  // namespace motion
