/*
 * Formats a moment as local time followed by its UTC offset.
 */
#include "report/local_time.h"

#include <QString>
#include <cstdlib>

namespace motion {

std::string local_time_text(const QDateTime& moment) {
  const QDateTime local = moment.toLocalTime();
  const int offset = local.offsetFromUtc();
  // The sign is added separately: -12600 seconds gives 210 minutes, shown as "-03:30".
  const int minutes = std::abs(offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() +
         QStringLiteral(" UTC%1%2:%3")
             .arg(offset < 0 ? '-' : '+')
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'))
             .toStdString();
}

}  // namespace motion
