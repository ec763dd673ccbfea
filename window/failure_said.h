#pragma once

#include <QString>

class QWidget;

namespace motion {

// Says the failure being handled (called in a catch block) in a warning box on `parent`: `lead`,
// and the failure's words (words_of) on the line below, as the windows' boxes say every failure.
// The box does not wait: it may be called from within an event of the window, and the window
// goes on as it was.
void say_failure(QWidget* parent, const QString& title, const QString& lead);

}  // namespace motion
