#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;

namespace motion {

// Text as a report's page sets it in a column: lines broken between words (where Unicode's line
// breaking allows, so also after a hyphen or between ideographs), a word broken only where it
// alone is wider than the column; "\n" begins a new line. Measured and drawn by one layout, so
// that what is measured is what is drawn.

// The lines of `text` in `font` in a column `width` wide on `device`, each as it is set (without
// the space at its end).
QStringList page_text_lines(const QFont& font, const QString& text, double width,
                            const QPaintDevice* device);

// The height of those lines.
double page_text_height(const QFont& font, const QString& text, double width,
                        const QPaintDevice* device);

// Draws `text` into `area` in the painter's font and pen, its lines set in `area`'s width and
// aligned by `alignment` (left or right, top or bottom).
void draw_page_text(QPainter& painter, const QRectF& area, const QString& text,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

}  // namespace motion
