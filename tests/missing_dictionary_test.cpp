// Run with DCMDICTPATH pointing nowhere. Without its data dictionary DCMTK would misread
// implicit-VR files, so where the dictionary is a file that can go missing, reading must stop
// with a clear message. Where it is compiled into the program (the Windows build), nothing can
// take it away: implicit-VR files are read as ever.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "files/export_error.h"
#include "session/export_run.h"
#include "test_support.h"
#include "waveform/read_dicom.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

#ifdef MOTION_EXPORT_BUILTIN_DICTIONARY

TEST(builtin_dictionary, implicit_vr_files_are_read_whatever_DCMDICTPATH_names) {
  test::temp_folder folder;
  writer::recording_spec recording;
  recording.groups.push_back(test::motion_group({250, -40, 3}));
  recording.syntax = writer::transfer_syntax::implicit_little;
  writer::write_recording(folder.path("implicit.dcm"), recording);

  EXPECT_EQ(read_recording_identity(folder.path("implicit.dcm")).patient_name, "MOTION, Sample");
  std::ostringstream progress;
  run_export({folder.path("implicit.dcm")}, progress);
  EXPECT_EQ(test::read_file(folder.path("implicit.txt")),
            test::text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                              "250.0\t-40.0\t3.0"}));
}

#else

TEST(missing_dictionary, reading_is_refused_with_a_clear_message) {
  // The samples, and the identifiers alone.
  const std::function<void()> reads[] = {[] { read_dicom("any.dcm"); },
                                         [] { read_recording_identity("any.dcm"); }};
  for (const auto& read : reads) {
    try {
      read();
      ADD_FAILURE() << "read without a data dictionary";
    } catch (const export_error& failure) {
      EXPECT_STREQ(
          failure.what(),
          "any.dcm: cannot be read: DCMTK's DICOM data dictionary is not loaded (see DCMDICTPATH)");
    }
  }
}

#endif

}  // namespace
}  // namespace motion
