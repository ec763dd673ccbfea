#include "report/page_text.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace motion {
namespace {

// `text` laid out in lines `width` wide; returns their height.
double lay_out(QTextLayout& layout, double width, Qt::Alignment alignment) {
  QTextOption option(alignment & Qt::AlignHorizontal_Mask);
  // Qt's own word wrap lets a word too wide for its line run over the column's edge, and its
  // "anywhere" breaks words that would fit on the next line: this mode is the page's rule.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// QTextLayout takes only the Unicode line separator as the end of a line.
QString with_line_separators(QString text) {
  return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

}  // namespace

QStringList page_text_lines(const QFont& font, const QString& text, double width,
                            const QPaintDevice* device) {
  const QString set = with_line_separators(text);
  QTextLayout layout(set, font, device);
  lay_out(layout, width, Qt::AlignLeft);
  QStringList lines;
  for (int k = 0; k < layout.lineCount(); ++k) {
    const QTextLine line = layout.lineAt(k);
    lines << set.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
  }
  return lines;
}

double page_text_height(const QFont& font, const QString& text, double width,
                        const QPaintDevice* device) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(with_line_separators(text), font, device);
  return lay_out(layout, width, Qt::AlignLeft);
}

void draw_page_text(QPainter& painter, const QRectF& area, const QString& text,
                    Qt::Alignment alignment) {
  if (text.isEmpty()) return;
  QTextLayout layout(with_line_separators(text), painter.font(), painter.device());
  const double height = lay_out(layout, area.width(), alignment);
  const double top = alignment & Qt::AlignBottom ? area.bottom() - height : area.top();
  layout.draw(&painter, QPointF(area.left(), top));
}

}  // namespace motion
