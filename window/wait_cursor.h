#pragma once

#include <QGuiApplication>

namespace motion {

// The wait cursor for as long as the work in its scope runs, taken back however that work ends:
// a failure that leaves it set would leave the whole program looking busy.
class wait_cursor {
 public:
  wait_cursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~wait_cursor() { QGuiApplication::restoreOverrideCursor(); }
  wait_cursor(const wait_cursor&) = delete;
  wait_cursor& operator=(const wait_cursor&) = delete;
};

}  // namespace motion
