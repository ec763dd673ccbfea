/*
 * Works out motion figures for the recordings and for the rows between two cursors, and shows them
 * in a table beside a tolerance field and a reference choice. An edit, a choice or a cursor move
 * stores the new value, renews the figures that depend on it and refills the table if the pane is
 * visible; failures on these paths are said in a message. The recordings' figures are cached in
 * figures_ and worked out by figures() on demand, while selection_ holds rows only with both
 * cursors set. The table and the copied lines both draw on shown_figures(), which puts the
 * selection's rows last.
 */
#include "window/summary_pane.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "export/number_format.h"
#include "figures/figure_columns.h"
#include "figures/figures_for_people.h"
#include "figures/summary_file.h"
#include "window/failure_said.h"
#include "window/sample_readout.h"
#include "window/time_cursors.h"

namespace motion {
namespace {

// A time difference in seconds to the microsecond, in the text file's number form.
QString seconds_text(double seconds) {
  // Rounding in whole microseconds cuts the digits a division leaves behind: one sample at 3 per
  // second becomes 0.333333 s.
  return QString::fromStdString(format_number(std::round(seconds * 1e6) / 1e6)) + " s";
}

// Where elapsed_time_text gives nothing, the text is the sample number alone, without a dangling
// comma.
QString row_text(std::size_t row, double time_rate) {
  const QString time = elapsed_time_text(row, time_rate);
  return QStringLiteral("sample %1").arg(row) + (time.isEmpty() ? QString() : ", " + time);
}

// The table's columns are the summary file's, headed by their names in it, as the copy is its
// lines.
QStringList column_names() {
  QStringList names;
  // The length is passed along, so a name need not end in a null character.
  for (const figure_column& column : figure_columns)
    names << QString::fromUtf8(column.name.data(), qsizetype(column.name.size()));
  return names;
}

}  // namespace

// Reading in the C locale makes the result independent of the user's settings. As a comma becomes
// a point first, it cannot group thousands: "0,5" gives 0.5, "1,000" gives 1, and "1,000.5", then
// holding two points, gives none.
std::optional<double> tolerance_from_text(const QString& text) {
  bool read = false;
  QString number = text.trimmed();
  number.replace(QLatin1Char(','), QLatin1Char('.'));
  const double value = QLocale::c().toDouble(number, &read);
  // The finite check is needed besides the sign check, as an infinite value is also above zero.
  if (!read || !std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

summary_pane::summary_pane(const motion_table& df, std::vector<recording_rows> recordings,
                           double time_rate, int value_decimals, QWidget* parent)
    : QWidget(parent),
      df_(df),
      recordings_(std::move(recordings)),
      time_rate_(time_rate),
      value_decimals_(value_decimals),
      tolerance_field_(new QLineEdit(this)),
      reference_field_(new QComboBox(this)),
      table_(new QTableWidget(this)),
      differences_(new QLabel(this)),
      copy_button_(new QPushButton("Copy figures", this)) {
  setObjectName("summary_pane");
  auto* tolerance_label = new QLabel("Tolerance (\u00b1, mm for lengths):", this);
  tolerance_field_->setObjectName("tolerance");
  tolerance_field_->setText(QString::fromStdString(format_number(tolerance_)));
  tolerance_field_->setMaximumWidth(fontMetrics().horizontalAdvance("0000.000000") + 16);
  tolerance_field_->setToolTip(
      "outside_percent counts the samples further than this from their recording's reference "
      "(a positive number)");
  tolerance_label->setBuddy(tolerance_field_);
  auto* reference_label = new QLabel("Reference:", this);
  reference_field_->setObjectName("reference");
  // The first item added becomes the current one, so it has to be the value reference_ starts
  // with. Each item carries its enum value as data, which follow_reference reads back, so the
  // choice does not depend on the items' positions.
  reference_field_->addItem("first second", int(figure_reference::first_second));
  reference_field_->addItem("zero", int(figure_reference::zero));
  reference_field_->setToolTip(
      "What d is taken against: the median of each recording's first second of values, or zero "
      "(d = value) for recorders that write the displacement from their own reference position");
  reference_field_->setFocusPolicy(Qt::NoFocus);  // the traces keep their keys
  reference_label->setBuddy(reference_field_);
  differences_->setObjectName("differences");
  differences_->setTextFormat(Qt::PlainText);
  differences_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* top = new QHBoxLayout;
  top->addWidget(tolerance_label);
  top->addWidget(tolerance_field_);
  top->addSpacing(8);
  top->addWidget(reference_label);
  top->addWidget(reference_field_);
  top->addSpacing(16);
  top->addWidget(differences_, 1);
  copy_button_->setObjectName("copy_summary_button");
  copy_button_->setFocusPolicy(Qt::NoFocus);
  top->addWidget(copy_button_);

  const QStringList header = column_names();
  table_->setObjectName("summary_table");
  table_->setColumnCount(int(header.size()));
  table_->setHorizontalHeaderLabels(header);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);  // keys stay with the figure and the field

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addWidget(table_, 1);

  // Connected only after the fields are filled, as adding the first item to the combo box already
  // changes its current index. textEdited reports the user's typing but not setText.
  connect(tolerance_field_, &QLineEdit::textEdited, this, &summary_pane::tolerance_edited);
  connect(reference_field_, &QComboBox::currentIndexChanged, this, &summary_pane::reference_chosen);
  // The text needs only the cursors and the table's values, so building the pane works out no
  // figures.
  differences_->setText(differences_text());
}

// The returned reference points into the cache and ends with it when follow_reference drops the
// figures; callers that need them longer must copy them.
const figures_of_recordings& summary_pane::figures() {
  if (!figures_) figures_ = recording_figures(df_, recordings_, tolerance_, reference_);
  return *figures_;
}

// Works on a copy, so the selection's rows never enter the cache. fill_table relies on this order
// to tell where the selection begins.
std::vector<axis_figures> summary_pane::shown_figures() {
  std::vector<axis_figures> shown = figures().rows();
  shown.insert(shown.end(), selection_.begin(), selection_.end());
  return shown;
}

std::vector<std::string> summary_pane::lines() { return summary_lines(shown_figures()); }

QString summary_pane::copied_text() {
  QString text;
  for (const std::string& line : lines()) text += QString::fromStdString(line) + '\n';
  return text;
}

namespace {

// The figures are worked out in the pane's slots and events, from which no failure (memory above
// all, for a long recording) may reach Qt's event loop, which would end the program: it is said,
// and the pane goes on.
template <typename work_type>
void figures_or_failure(QWidget* pane, work_type&& work) {
  try {
    work();
  } catch (...) {
    say_failure(pane, QStringLiteral("Motion figures"),
                QStringLiteral("The motion figures could not be worked out."));
  }
}

}  // namespace

void summary_pane::copy_table() {
  // The whole text is built before the clipboard is touched, so a failure in the figures leaves
  // its former content in place.
  figures_or_failure(this, [this] { QGuiApplication::clipboard()->setText(copied_text()); });
}

void summary_pane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (table_->rowCount() == 0) figures_or_failure(this, [this] { fill_table(); });
}

void summary_pane::tolerance_edited(const QString& text) {
  figures_or_failure(this, [this, &text] { follow_tolerance(text); });
}

void summary_pane::follow_tolerance(const QString& text) {
  const auto tolerance = tolerance_from_text(text);
  // A field that holds no tolerance says so; the figures keep the last one it held.
  tolerance_field_->setStyleSheet(tolerance ? QString() : "QLineEdit { background: #f8d0d0; }");
  // Retyping the same number in another form, such as "0.50" after "0.5", changes nothing and
  // costs no work.
  if (!tolerance || *tolerance == tolerance_) return;
  tolerance_ = *tolerance;
  // Of the figures, just outside_percent depends on the tolerance, so the cached ones get new
  // percentages and keep the rest. With nothing cached there is nothing to mend: figures() will
  // use the new tolerance when it is first asked.
  if (figures_)
    figures_->set_outside_percents(
        recording_outside_percents(df_, recordings_, tolerance_, reference_));
  if (!selection_.empty()) {
    // update_selection fills selection_ only when both cursors are set, so a selection with rows
    // means that both can be dereferenced here.
    const auto percents = selection_outside_percents(df_, recordings_, *cursors_.a, *cursors_.b,
                                                     tolerance_, reference_);
    for (std::size_t k = 0; k < percents.size() && k < selection_.size(); ++k)
      selection_[k].outside_percent = percents[k];
  }
  if (isVisible()) fill_table();
  emit tolerance_changed(tolerance_);
}

void summary_pane::reference_chosen(int index) {
  figures_or_failure(this, [this, index] { follow_reference(index); });
}

void summary_pane::follow_reference(int index) {
  const auto reference = static_cast<figure_reference>(reference_field_->itemData(index).toInt());
  if (reference == reference_) return;
  reference_ = reference;
  // Every figure of d changes with the reference: all are worked out again.
  figures_.reset();
  // Works out the selection against the new reference and, if the pane is visible, refills the
  // table, which has figures() rebuild the cache just dropped. In a hidden pane that waits for the
  // next call of figures().
  update_selection();
  emit reference_changed(reference_);
}

void summary_pane::set_cursors(const cursor_pair& cursors) {
  // Cursors that have not moved cost nothing; otherwise the selection's figures would be worked
  // out again at each call.
  if (cursors == cursors_) return;
  cursors_ = cursors;
  figures_or_failure(this, [this] { update_selection(); });
}

void summary_pane::update_selection() {
  // Cleared first, so that no row of an earlier selection stays when one of the cursors is gone.
  selection_.clear();
  if (cursors_.both_set())
    selection_ =
        selection_figures(df_, recordings_, *cursors_.a, *cursors_.b, tolerance_, reference_);
  differences_->setText(differences_text());
  if (isVisible()) fill_table();
}

QString summary_pane::differences_text() const {
  if (!cursors_.a && !cursors_.b)
    return "Cursors: A with 1 or Shift+left click, B with 2 or Shift+right click";
  QStringList parts;
  if (cursors_.a) parts << "A: " + row_text(*cursors_.a, time_rate_);
  if (cursors_.b) parts << "B: " + row_text(*cursors_.b, time_rate_);
  // The difference needs both ends; with one cursor set, its own position is all that is shown.
  if (cursors_.both_set()) parts << difference_of(*cursors_.a, *cursors_.b);
  return parts.join(" | ");
}

// The differences are B minus A and keep their sign: A at row 500 and B at row 200, at 100 samples
// per second, give -3 s (-300 samples). Both rows must lie within the table, as they index its
// columns directly.
QString summary_pane::difference_of(std::size_t a, std::size_t b) const {
  // Converted before subtracting, since an unsigned difference would wrap round when B lies before
  // A.
  const double samples = double(b) - double(a);
  QStringList parts;
  QString time = QStringLiteral("\u0394t %1 samples").arg(qint64(b) - qint64(a));
  // Without a usable rate the difference stays in samples alone; this also keeps the division from
  // a zero rate.
  if (time_rate_ > 0 && std::isfinite(time_rate_))
    time = QStringLiteral("\u0394t ") + seconds_text(samples / time_rate_) +
           QStringLiteral(" (%1 samples)").arg(qint64(b) - qint64(a));
  parts << time;
  for (const auto& column : df_.columns()) {
    const double from = column.values[a];
    const double to = column.values[b];
    parts << QStringLiteral("\u0394 ") + QString::fromStdString(column.label) + ' ' +
                 (is_missing(from) || is_missing(to)
                      ? QStringLiteral("no value")
                      : QString::fromStdString(value_for_people(to - from, value_decimals_)));
  }
  return parts.join(" | ");
}

void summary_pane::fill_table() {
  const std::vector<axis_figures> shown = shown_figures();
  // shown_figures() has just filled the cache, so this costs no second computation. With nine rows
  // of recordings' figures, for example, the shading starts at row index 9.
  const std::size_t selection_from = figures().size();
  // Shrinking the table here drops the rows of a selection that no longer exists.
  table_->setRowCount(int(shown.size()));
  const QColor selection_shade = [] {
    QColor shade = time_cursor_colour();
    shade.setAlpha(28);
    return shade;
  }();
  for (std::size_t row = 0; row < shown.size(); ++row) {
    int column = 0;
    for (const figure_column& figure : figure_columns) {
      auto* item = new QTableWidgetItem(
          QString::fromStdString(figure_for_people(shown[row], figure, value_decimals_)));
      // The names read from the left, the numbers line up on the right.
      item->setTextAlignment(figure.rounding == figure_rounding::name
                                 ? Qt::AlignLeft | Qt::AlignVCenter
                                 : Qt::AlignRight | Qt::AlignVCenter);
      if (row >= selection_from) item->setBackground(selection_shade);
      // The table takes ownership of the item and deletes the one it replaces, so refilling leaks
      // nothing.
      table_->setItem(int(row), column++, item);
    }
  }
  table_->resizeColumnsToContents();
  // The selection's rows are the last ones: scrolled into view whole when they change.
  if (!selection_.empty()) table_->scrollToBottom();
}

}  // namespace motion
