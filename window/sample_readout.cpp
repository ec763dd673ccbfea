#include "window/sample_readout.h"

#include <qcustomplot.h>

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "export/number_format.h"
#include "plot/file_markers.h"

namespace motion {
namespace {

constexpr double ring_diameter = 9;
// The ring follows the pointer this long after it moved: too soon to see, late enough that a
// replot of the whole plot a pointer's move has asked for (panning) comes first and draws it.
constexpr int overlay_repaint_ms = 5;

}  // namespace

QString elapsed_time_text(std::size_t row, double sampling_frequency) {
  if (!(sampling_frequency > 0) || !std::isfinite(sampling_frequency)) return {};
  // Rounded to tenths first, so that 59.96 s reads "01:00.0", not "60.0 s".
  const double exact_tenths = double(row) / sampling_frequency * 10;
  if (!(exact_tenths < 1e15)) return {};  // a rate so small that no time means anything
  const auto tenths = static_cast<long long>(std::llround(exact_tenths));
  if (tenths < 600) return QStringLiteral("%1.%2 s").arg(tenths / 10).arg(tenths % 10);
  return QStringLiteral("%1:%2.%3")
      .arg(tenths / 600, 2, 10, QLatin1Char('0'))
      .arg(tenths % 600 / 10, 2, 10, QLatin1Char('0'))
      .arg(tenths % 10);
}

sample_readout::sample_readout(QCustomPlot& plot, const trace_figure& figure,
                               double sampling_frequency)
    : QObject(&plot),
      plot_(plot),
      figure_(figure),
      sampling_frequency_(sampling_frequency),
      ring_(new QCPItemTracer(&plot)) {
  ring_->setLayer(QStringLiteral("overlay"));
  ring_->setStyle(QCPItemTracer::tsCircle);
  ring_->setSize(ring_diameter);
  ring_->setPen(QPen(Qt::black, 1.5));
  ring_->setBrush(Qt::NoBrush);
  ring_->setVisible(false);
  overlay_repaint_.setSingleShot(true);
  overlay_repaint_.setInterval(overlay_repaint_ms);
  connect(&overlay_repaint_, &QTimer::timeout, this,
          [this] { plot_.layer(QStringLiteral("overlay"))->replot(); });
  plot_.installEventFilter(this);
  // A view changed under a pointer at rest (the wheel, a key) reads the sample now under it.
  connect(&plot_, &QCustomPlot::beforeReplot, this, [this] {
    overlay_repaint_.stop();
    update(false);
  });
}

void sample_readout::clear() {
  pointer_.reset();
  update(true);
}

bool sample_readout::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &plot_) return false;
  if (event->type() == QEvent::MouseMove) {
    pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    update(true);
  } else if (event->type() == QEvent::Leave) {
    clear();
  }
  return false;  // the navigation sees every event too
}

void sample_readout::update(bool repaint) {
  const auto panel = pointer_ ? panel_at(figure_, *pointer_) : std::nullopt;
  const auto row = panel ? row_at(figure_, *panel, pointer_->x()) : std::nullopt;
  const bool was_visible = ring_->visible();
  if (!row) {
    ring_->setVisible(false);
    set_text(QString());
  } else {
    const trace_panel& over = figure_.panels[*panel];
    const double value = over.graph->data()->at(int(*row))->value;

    QStringList parts = {QStringLiteral("sample %1").arg(*row)};
    if (const QString time = elapsed_time_text(*row, sampling_frequency_); !time.isEmpty())
      parts << time;
    if (const file_span* file = span_holding(*figure_.files, *row)) parts << file->name;
    parts << (std::isnan(value)
                  ? QStringLiteral("no value")
                  : QStringLiteral("value ") + QString::fromStdString(format_number(value)));
    set_text(parts.join(QStringLiteral(" | ")));

    ring_->position->setAxes(over.rect->axis(QCPAxis::atBottom), over.rect->axis(QCPAxis::atLeft));
    ring_->setClipAxisRect(over.rect);
    ring_->position->setCoords(double(*row), value);
    ring_->setVisible(!std::isnan(value));
  }
  if (repaint && (was_visible || ring_->visible()) && !overlay_repaint_.isActive())
    overlay_repaint_.start();
}

void sample_readout::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit text_changed(text_);
}

}  // namespace motion
