// Run with DCMDICTPATH pointing nowhere: without its data dictionary DCMTK would misread
// implicit-VR files, so reading must stop with a clear message instead.

#include <gtest/gtest.h>

#include "export/export_error.h"
#include "waveform/read_dicom.h"

namespace motion {
namespace {

TEST(missing_dictionary, reading_is_refused_with_a_clear_message) {
  try {
    read_dicom("any.dcm");
    FAIL() << "read without a data dictionary";
  } catch (const export_error& failure) {
    EXPECT_STREQ(
        failure.what(),
        "any.dcm: cannot be read: DCMTK's DICOM data dictionary is not loaded (see DCMDICTPATH)");
  }
}

}  // namespace
}  // namespace motion
