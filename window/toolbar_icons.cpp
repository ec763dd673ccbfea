/*
 * Draws each toolbar icon as line art into a transparent pixmap and hands it back as a QIcon.
 * make_toolbar_icon sets up the painter's pen, empty brush and scaling, and draw picks the
 * function for the wanted icon. Those functions share plain grid coordinates, with y growing
 * downwards, and arrow_head for their arrow tips; they rely on the painter's state as set up for
 * them.
 */
#include "window/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace motion {
namespace {

// Icons are drawn on a 24 x 24 grid, at twice that resolution for sharp display on dense screens.
constexpr int grid = 24;
// The drawing functions never use this factor, so changing it alters the sharpness and not the
// shapes.
constexpr qreal scale = 2;

// Draws an open V with its point at `tip`. `direction` must have length 1, as it also sets the
// head's size: 4.5 back along it and 3.5 to either side. For tip (4, 12) and direction (-1, 0) the
// line runs (8.5, 8.5), (4, 12), (8.5, 15.5), a head pointing left.
void arrow_head(QPainter& painter, QPointF tip, QPointF direction) {
  const QPointF back = -direction * 4.5;
  const QPointF side(-direction.y() * 3.5, direction.x() * 3.5);
  painter.drawPolyline(QPolygonF({tip + back + side, tip, tip + back - side}));
}

void draw_home(QPainter& painter) {
  painter.drawPolyline(QPolygonF({{3, 12}, {12, 4}, {21, 12}}));
  // Left open at the top, as the roof line closes the walls: at x = 6 it passes at about y = 9.3,
  // just above where the wall starts.
  painter.drawPolyline(QPolygonF({{6, 10}, {6, 20}, {18, 20}, {18, 10}}));
  painter.drawRect(QRectF(10, 14, 4, 6));
}

void draw_back(QPainter& painter) {
  painter.drawLine(QPointF(4, 12), QPointF(20, 12));
  arrow_head(painter, {4, 12}, {-1, 0});
}

void draw_forward(QPainter& painter) {
  painter.drawLine(QPointF(4, 12), QPointF(20, 12));
  arrow_head(painter, {20, 12}, {1, 0});
}

void draw_pan(QPainter& painter) {
  painter.drawLine(QPointF(3, 12), QPointF(21, 12));
  painter.drawLine(QPointF(12, 3), QPointF(12, 21));
  arrow_head(painter, {3, 12}, {-1, 0});
  arrow_head(painter, {21, 12}, {1, 0});
  arrow_head(painter, {12, 3}, {0, -1});
  arrow_head(painter, {12, 21}, {0, 1});
}

void draw_zoom(QPainter& painter) {
  painter.drawEllipse(QPointF(10, 10), 6, 6);
  // The handle starts just outside the lens, whose edge on this diagonal lies at about 14.2.
  painter.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
  painter.drawRect(QRectF(7, 8, 6, 4));
}

// The value range closing in on the trace.
void draw_fit_values(QPainter& painter) {
  painter.drawLine(QPointF(4, 3), QPointF(20, 3));
  painter.drawLine(QPointF(4, 21), QPointF(20, 21));
  painter.drawLine(QPointF(12, 3), QPointF(12, 9));
  arrow_head(painter, {12, 9}, {0, 1});
  painter.drawLine(QPointF(12, 21), QPointF(12, 15));
  arrow_head(painter, {12, 15}, {0, -1});
  // The trace stays between 10.5 and 13.5, clear of the arrow tips at 9 and 15.
  painter.drawPolyline(QPolygonF({{3, 12}, {7, 10.5}, {17, 13.5}, {21, 12}}));
}

// A flagged line where one trace ends and the next begins.
void draw_file_markers(QPainter& painter) {
  painter.drawLine(QPointF(12, 3), QPointF(12, 21));
  painter.drawPolygon(QPolygonF({{12, 3}, {19, 5.5}, {12, 8}}));
  // The two traces end at x = 11 and begin at x = 13, so neither touches the marker line at 12.
  painter.drawPolyline(QPolygonF({{3, 17}, {6, 13}, {9, 16}, {11, 14}}));
  painter.drawPolyline(QPolygonF({{13, 12}, {16, 15}, {19, 11}, {21, 13}}));
}

void draw_save(QPainter& painter) {
  painter.drawLine(QPointF(12, 3), QPointF(12, 15));
  arrow_head(painter, {12, 15}, {0, 1});
  painter.drawPolyline(QPolygonF({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
}

void draw_copy(QPainter& painter) {
  painter.drawRect(QRectF(4, 4, 11, 12));
  painter.fillRect(QRectF(9, 8, 11, 12), Qt::transparent);
  // Source mode replaces pixels instead of blending, so the transparent brush wipes out the back
  // sheet's lines where the front sheet covers them; in the default mode they would show through.
  // The mode and brush are not restored, as each painter draws a single icon.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setBrush(Qt::transparent);
  painter.drawRect(QRectF(9, 8, 11, 12));
}

// A table of figures.
void draw_summary(QPainter& painter) {
  painter.drawRect(QRectF(3, 5, 18, 14));
  painter.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
  painter.drawLine(QPointF(3, 14), QPointF(21, 14));
  painter.drawLine(QPointF(9, 5), QPointF(9, 19));
  painter.drawLine(QPointF(15, 5), QPointF(15, 19));
}

// Two cursor lines, struck out.
void draw_clear_cursors(QPainter& painter) {
  painter.drawLine(QPointF(7, 3), QPointF(7, 21));
  painter.drawLine(QPointF(17, 3), QPointF(17, 21));
  painter.drawLine(QPointF(4, 18), QPointF(20, 6));
}

// The rows between two cursors, written out.
void draw_export_selection(QPainter& painter) {
  painter.drawLine(QPointF(4, 3), QPointF(4, 21));
  painter.drawLine(QPointF(20, 3), QPointF(20, 21));
  painter.drawLine(QPointF(12, 4), QPointF(12, 15));
  arrow_head(painter, {12, 15}, {0, 1});
  painter.drawLine(QPointF(7, 19), QPointF(17, 19));
}

// A page with a trace and a line to sign on.
void draw_report(QPainter& painter) {
  painter.drawPolygon(QPolygonF({{5, 3}, {15, 3}, {19, 7}, {19, 21}, {5, 21}}));
  // The fold completes the page's cut corner between (15, 3) and (19, 7).
  painter.drawPolyline(QPolygonF({{15, 3}, {15, 7}, {19, 7}}));
  painter.drawPolyline(QPolygonF({{8, 12}, {10, 9}, {12, 13}, {14, 10}, {16, 11}}));
  painter.drawLine(QPointF(8, 17.5), QPointF(16, 17.5));
}

// There is no default case, so a new enumerator needs a case here; without one its icon would stay
// blank.
void draw(QPainter& painter, toolbar_icon which) {
  switch (which) {
    case toolbar_icon::home:
      return draw_home(painter);
    case toolbar_icon::back:
      return draw_back(painter);
    case toolbar_icon::forward:
      return draw_forward(painter);
    case toolbar_icon::pan:
      return draw_pan(painter);
    case toolbar_icon::zoom:
      return draw_zoom(painter);
    case toolbar_icon::fit_values:
      return draw_fit_values(painter);
    case toolbar_icon::file_markers:
      return draw_file_markers(painter);
    case toolbar_icon::save:
      return draw_save(painter);
    case toolbar_icon::copy:
      return draw_copy(painter);
    case toolbar_icon::summary:
      return draw_summary(painter);
    case toolbar_icon::clear_cursors:
      return draw_clear_cursors(painter);
    case toolbar_icon::export_selection:
      return draw_export_selection(painter);
    case toolbar_icon::report:
      return draw_report(painter);
  }
}

}  // namespace

QIcon make_toolbar_icon(toolbar_icon which, const QColor& colour) {
  QPixmap pixmap(int(grid * scale), int(grid * scale));
  // Set before the painter is opened, so that it works in grid units: the 48 pixels each way then
  // span coordinates 0 to 24, and the 1.6 pen is 3.2 pixels wide.
  pixmap.setDevicePixelRatio(scale);
  // A new pixmap's content is undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  draw(painter, which);
  // The painter must let go of the pixmap before the icon copies it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace motion
