#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "export/motion_table.h"
#include "figures/motion_figures.h"
#include "plot/trace_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace motion {

// The tolerance typed into the pane: a positive finite number (a decimal comma read as a point);
// none for anything else.
std::optional<double> tolerance_from_text(const QString& text);

// The trace window's summary pane: the motion figures of each recording and of "all" in a table
// with the summary file's rows and columns, the tolerance they count outside_percent against in a
// field of its own, the reference the displacements are taken against in a choice of its own, and,
// with both cursors set, the figures of the rows from A to B ("selection") and what changed from A
// to B. The figures come from the figures library, computed the first time they are asked for, so
// that a window that never shows the pane never waits for them. The table shows them for people,
// rounded as figures_for_people says; the copy keeps the summary file's full precision for
// spreadsheets.
class summary_pane : public QWidget {
  Q_OBJECT

 public:
  // `df` must outlive the pane; `recordings` are the chosen files' stretches of it; `time_rate`
  // is the first file's SamplingFrequency, which the readout's times go by too; `value_decimals`
  // are the places the table shows values with (value_decimals of the chosen files).
  summary_pane(const motion_table& df, std::vector<recording_rows> recordings, double time_rate,
               int value_decimals, QWidget* parent = nullptr);

  double tolerance() const { return tolerance_; }
  // What the displacements are taken against, as chosen in the pane.
  figure_reference reference() const { return reference_; }
  // The figures of each recording and "all", in the summary file's order.
  const figures_of_recordings& figures();
  // Those and then the selection's, as the table shows them.
  std::vector<axis_figures> shown_figures();
  // The figures the table shows in full precision: the summary file's lines (header first),
  // without line ends.
  std::vector<std::string> lines();
  // The same lines, each ended by a line break, as copied to the clipboard.
  QString copied_text();
  void copy_table();

  // The cursors as they now stand: with both set, the selection's rows and the differences from
  // A to B are shown.
  void set_cursors(const cursor_pair& cursors);
  // "A ... | B ... | Δt ... | Δ <axis> ...", the changes rounded as the table's values, or a hint
  // on how to set the cursors.
  QString differences_text() const;

  QLineEdit& tolerance_field() { return *tolerance_field_; }
  QComboBox& reference_field() { return *reference_field_; }
  // Copies the table (copy_table); the window gives it its key.
  QPushButton& copy_button() { return *copy_button_; }
  QTableWidget& table() { return *table_; }

 signals:
  void tolerance_changed(double tolerance);
  void reference_changed(figure_reference reference);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void tolerance_edited(const QString& text);
  void reference_chosen(int index);
  // What the slots above do, each failure of theirs said by them.
  void follow_tolerance(const QString& text);
  void follow_reference(int index);
  void update_selection();
  void fill_table();
  QString difference_of(std::size_t a, std::size_t b) const;

  const motion_table& df_;
  std::vector<recording_rows> recordings_;
  double time_rate_;
  int value_decimals_;
  double tolerance_ = default_tolerance;
  figure_reference reference_ = figure_reference::first_second;
  std::optional<figures_of_recordings> figures_;
  std::vector<axis_figures> selection_;
  cursor_pair cursors_;
  QLineEdit* tolerance_field_;
  QComboBox* reference_field_;
  QTableWidget* table_;
  QLabel* differences_;
  QPushButton* copy_button_;
};

}  // namespace motion
