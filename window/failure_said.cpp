// A failure said in a box of the windows (see failure_said.h).

#include "window/failure_said.h"

#include <QMessageBox>
#include <exception>

#include "files/export_error.h"

namespace motion {

void say_failure(QWidget* parent, const QString& title, const QString& lead) {
  const QString words = QString::fromStdString(words_of(std::current_exception()));
  auto* box =
      new QMessageBox(QMessageBox::Warning, title, lead + '\n' + words, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace motion
