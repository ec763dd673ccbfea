#include "waveform/dcmtk_setup.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>

#include "files/export_error.h"

namespace motion {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw export_error(path + ": " + what);
}

}  // namespace

// DCMTK logs warnings about odd but readable files to the console by default; a normal run of
// this tool prints nothing but its progress lines.
void prepare_dcmtk(const std::string& path) {
  static const bool silenced = [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    return true;
  }();
  (void)silenced;
  // Without its data dictionary DCMTK cannot tell value representations apart and reads
  // implicit-VR files as garbage, so refuse to go on.
  if (!dcmDataDict.isDictionaryLoaded()) {
#if DCM_DICT_DEFAULT == 1
    // Compiled into the program (the Windows build): only a broken build can lack it.
    fail(path, "cannot be read: DCMTK's builtin DICOM data dictionary is not loaded");
#else
    fail(path, "cannot be read: DCMTK's DICOM data dictionary is not loaded (see DCMDICTPATH)");
#endif
  }
}

}  // namespace motion
