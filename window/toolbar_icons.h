#pragma once

#include <QIcon>

namespace motion {

enum class toolbar_icon {
  home,
  back,
  forward,
  pan,
  zoom,
  fit_values,
  file_markers,
  save,
  copy,
  summary,
  clear_cursors,
  export_selection,
  report
};

// The trace window's toolbar icons, drawn as simple line art in `colour` so that they look alike
// on every platform and style (styles offer no pan or zoom icons, and their others differ).
QIcon make_toolbar_icon(toolbar_icon which, const QColor& colour);

}  // namespace motion
