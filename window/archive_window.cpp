#include "window/archive_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <map>
#include <new>
#include <utility>

#include "archive/recording_files.h"
#include "files/export_error.h"

namespace motion {
namespace {

// The table's columns: --list's, with the recording's kind and whether it is in the fetch folder
// before the SOP instance UID, which is last so that it has the room left over.
constexpr std::array<const char*, archive_window::column_count> column_titles = {
    "Patient ID",      "Patient name", "Study date", "Study description", "Series description",
    "Recording start", "Kind",         "Fetched",    "SOP instance UID"};

// The waveform storage classes the client asks for. Only the respiratory classes and Body
// Position are made for channels of the patient's movement; the others' channels are ECG leads,
// pressures, sound, pulses and electrodes on the skin, so the three motion channels cannot be
// among them and such a recording is not ticked for fetching.
struct kind_entry {
  const char* uid;
  const char* words;
  bool can_hold_motion_channels;
};
constexpr kind_entry kinds[] = {
    {"1.2.840.10008.5.1.4.1.1.9.1.1", "12-lead ECG", false},
    {"1.2.840.10008.5.1.4.1.1.9.1.2", "General ECG", false},
    {"1.2.840.10008.5.1.4.1.1.9.1.3", "Ambulatory ECG", false},
    {"1.2.840.10008.5.1.4.1.1.9.2.1", "Hemodynamic waveform", false},
    {"1.2.840.10008.5.1.4.1.1.9.3.1", "Cardiac electrophysiology", false},
    {"1.2.840.10008.5.1.4.1.1.9.4.1", "Basic voice audio", false},
    {"1.2.840.10008.5.1.4.1.1.9.4.2", "General audio", false},
    {"1.2.840.10008.5.1.4.1.1.9.5.1", "Arterial pulse waveform", false},
    {"1.2.840.10008.5.1.4.1.1.9.6.1", "Respiratory waveform", true},
    {"1.2.840.10008.5.1.4.1.1.9.6.2", "Multi-channel respiratory waveform", true},
    {"1.2.840.10008.5.1.4.1.1.9.7.1", "Routine scalp EEG", false},
    {"1.2.840.10008.5.1.4.1.1.9.7.2", "Electromyogram", false},
    {"1.2.840.10008.5.1.4.1.1.9.7.3", "Electrooculogram", false},
    {"1.2.840.10008.5.1.4.1.1.9.7.4", "Sleep EEG", false},
    {"1.2.840.10008.5.1.4.1.1.9.8.1", "Body position waveform", true},
};

// The dates come from the client as people read them already (dicom_text's rules, as on the
// report and in --list): shown as they are.
std::array<QString, archive_window::column_count> row_texts(const archived_recording& recording) {
  const auto text = [](const std::string& value) { return QString::fromStdString(value); };
  return {text(recording.patient_id),
          text(recording.patient_name),
          text(recording.study_date),
          text(recording.study_description),
          text(recording.series_description),
          text(recording.recording_start),
          kind_of(recording.sop_class_uid).words,
          QString(),
          text(recording.sop_instance_uid)};
}

// The words of the failure being handled, on the worker's thread or the window's, for the window.
QString words_of_current() { return QString::fromStdString(words_of(std::current_exception())); }

// The fetched files with their SOP instance UIDs, in the order of their recordings' start, which
// the fetch fills in where the archive did not give it.
std::vector<std::pair<std::string, std::string>> in_order_of_start(
    const std::vector<archived_recording>& recordings, const std::vector<std::string>& paths) {
  std::vector<std::size_t> order(std::min(recordings.size(), paths.size()));
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return recordings[a].recording_start < recordings[b].recording_start;
  });
  std::vector<std::pair<std::string, std::string>> ordered;
  for (const std::size_t k : order) ordered.emplace_back(recordings[k].sop_instance_uid, paths[k]);
  return ordered;
}

// How long a cancelled fetch is waited for before the window lets go of it.
constexpr std::chrono::milliseconds cancel_wait{3000};

QString dicom_date(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")); }

// Some styles (Windows' own among them) make a date field with a calendar arrow narrower than its
// text, which then shows cut off: the field is widened to what the text needs beside the arrow.
void fit_to_its_dates(QDateEdit& date) {
  const QFontMetrics metrics(date.font());
  int digit = 0;
  for (char c = '0'; c <= '9'; ++c)
    digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
  // yyyy-MM-dd, the two pixels a line field keeps free on each side, and the cursor.
  const int text = 8 * digit + 2 * metrics.horizontalAdvance(QLatin1Char('-')) + 4 + 1;
  QStyleOptionComboBox option;
  option.initFrom(&date);
  option.editable = true;
  option.subControls = QStyle::SC_ComboBoxEditField;
  const QSize hint = date.sizeHint();
  option.rect = QRect(QPoint(0, 0), hint);
  const int field =
      date.style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &date)
          .width();
  if (field < text) date.setMinimumWidth(hint.width() + text - field);
}

}  // namespace

recording_query query_of(const QString& patient_id, std::optional<QDate> from,
                         std::optional<QDate> to) {
  recording_query query;
  query.patient_id = patient_id_as_asked(patient_id.toStdString());
  if (query.patient_id.empty())
    throw archive_error("Type the patient ID to search for.", error_kind::usage);
  refuse_patient_pattern(query.patient_id);
  if (from && to && *to < *from)
    throw archive_error(
        "The date range ends before it begins: the \"to\" date is before the "
        "\"from\" date.",
        error_kind::usage);
  if (from) query.from_date = dicom_date(*from).toStdString();
  if (to) query.to_date = dicom_date(*to).toStdString();
  return query;
}

recording_kind kind_of(const std::string& sop_class_uid) {
  for (const kind_entry& kind : kinds)
    if (sop_class_uid == kind.uid)
      return {QString::fromUtf8(kind.words), kind.can_hold_motion_channels};
  return {QString::fromStdString(sop_class_uid), true};
}

QString default_fetch_folder() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath();
  return QDir::toNativeSeparators(documents + QStringLiteral("/motion-export"));
}

archive_window::archive_window(archive_settings archive, const QString& patient_id, QWidget* parent)
    : archive_window(std::vector<archive_settings>{std::move(archive)}, patient_id, QString(),
                     parent) {}

archive_window::archive_window(std::vector<archive_settings> archives, const QString& patient_id,
                               const QString& note, QWidget* parent)
    : QWidget(parent),
      archives_(std::move(archives)),
      folder_(default_fetch_folder()),
      archive_choice_(new QComboBox(this)),
      patient_(new QLineEdit(patient_id, this)),
      from_ticked_(new QCheckBox(QStringLiteral("From"), this)),
      from_(new QDateEdit(this)),
      to_ticked_(new QCheckBox(QStringLiteral("to"), this)),
      to_(new QDateEdit(this)),
      search_(new QPushButton(QStringLiteral("Search"), this)),
      table_(new QTableWidget(this)),
      tick_all_(new QPushButton(QStringLiteral("Tick all"), this)),
      tick_none_(new QPushButton(QStringLiteral("Tick none"), this)),
      ticked_count_(new QLabel(this)),
      folder_shown_(new QLabel(this)),
      change_folder_(new QPushButton(QStringLiteral("Change\u2026"), this)),
      progress_(new QProgressBar(this)),
      fetch_(new QPushButton(QStringLiteral("Fetch"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      message_(new QLabel(this)),
      worker_(*this) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(archive_row());
  layout->addWidget(query_row());
  add_table();
  layout->addWidget(table_, 1);
  layout->addWidget(ticks_row());
  layout->addWidget(folder_row());
  layout->addWidget(fetch_row());
  message_->setObjectName("message");
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message_);
  set_folder(folder_);
  choose_archive(0);
  // Why none is offered, or which are not.
  if (!note.isEmpty()) say(note, true);
  resize(1100, 560);
}

archive_window::~archive_window() {
  if (cancel_flag_) *cancel_flag_ = true;
}

const archive_settings* archive_window::archive() const {
  return chosen_ < archives_.size() ? &archives_[chosen_] : nullptr;
}

// The archive asked, chosen among the site's: the first at first.
QWidget* archive_window::archive_row() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Archive"), row));
  archive_choice_->setObjectName("archive");
  for (const archive_settings& archive : archives_)
    archive_choice_->addItem(QString::fromStdString(archive.name));
  archive_choice_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  layout->addWidget(archive_choice_);
  layout->addStretch(1);
  connect(archive_choice_, &QComboBox::currentIndexChanged, this, &archive_window::choose_archive);
  return row;
}

void archive_window::choose_archive(int index) {
  if (index < 0) index = 0;
  chosen_ = static_cast<std::size_t>(index);
  const archive_settings* chosen = archive();
  setWindowTitle(
      chosen
          ? QStringLiteral("%1 - Archive - motion-export").arg(QString::fromStdString(chosen->name))
          : QStringLiteral("Archive - motion-export"));
  // What another archive found is not this one's.
  show_recordings({});
  progress_->reset();
  set_busy(false);
  if (chosen) say(QStringLiteral("Type the patient ID and press Search."));
}

// The patient ID, the optional dates and Search, on one line.
QWidget* archive_window::query_row() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Patient ID"), row));
  patient_->setObjectName("patient_id");
  patient_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
  layout->addWidget(patient_, 1);
  layout->addSpacing(16);
  const QDate today = QDate::currentDate();
  for (auto [ticked, date, first] :
       {std::tuple{from_ticked_, from_, today.addMonths(-1)}, std::tuple{to_ticked_, to_, today}}) {
    ticked->setToolTip(QStringLiteral("Tick to search only recordings of studies in this range"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    date->setDate(first);
    fit_to_its_dates(*date);
    date->setEnabled(false);
    connect(ticked, &QCheckBox::toggled, date, &QWidget::setEnabled);
    layout->addWidget(ticked);
    layout->addWidget(date);
  }
  layout->addSpacing(16);
  search_->setDefault(true);
  layout->addWidget(search_);
  connect(search_, &QPushButton::clicked, this, &archive_window::search);
  connect(patient_, &QLineEdit::returnPressed, this, &archive_window::search);
  return row;
}

void archive_window::add_table() {
  table_->setObjectName("recordings");
  table_->setColumnCount(column_count);
  QStringList titles;
  for (const char* title : column_titles) titles << QString::fromUtf8(title);
  table_->setHorizontalHeaderLabels(titles);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setAlternatingRowColors(true);
  // A row is one line: wrapped, a UID breaks at its dots into lines the row has no room for, and
  // only its first shows. Too narrow, a text loses its middle, which keeps both ends of a UID.
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  QHeaderView& header = *table_->horizontalHeader();
  header.setStretchLastSection(true);
  header.setTextElideMode(Qt::ElideNone);
  header.setSortIndicator(recording_start_column, Qt::AscendingOrder);
  header.setSortIndicatorShown(true);
  table_->setSortingEnabled(true);
  table_->resizeColumnsToContents();
  connect(table_, &QTableWidget::itemChanged, this, &archive_window::update_fetch_button);
}

// Tick all, tick none, and how many are ticked.
QWidget* archive_window::ticks_row() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  tick_all_->setObjectName("tick_all");
  tick_none_->setObjectName("tick_none");
  ticked_count_->setObjectName("ticked_count");
  layout->addWidget(tick_all_);
  layout->addWidget(tick_none_);
  layout->addWidget(ticked_count_, 1);
  connect(tick_all_, &QPushButton::clicked, this, [this] { tick_all(true); });
  connect(tick_none_, &QPushButton::clicked, this, [this] { tick_all(false); });
  return row;
}

// Where the recordings go, and the button that changes it.
QWidget* archive_window::folder_row() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Fetch into"), row));
  folder_shown_->setObjectName("folder");
  folder_shown_->setTextFormat(Qt::PlainText);
  folder_shown_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(folder_shown_, 1);
  change_folder_->setObjectName("change_folder");
  layout->addWidget(change_folder_);
  connect(change_folder_, &QPushButton::clicked, this, &archive_window::choose_folder);
  return row;
}

QWidget* archive_window::fetch_row() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  progress_->setTextVisible(true);
  progress_->setFormat(QStringLiteral("%v of %m"));
  layout->addWidget(progress_, 1);
  layout->addWidget(fetch_);
  layout->addWidget(cancel_);
  connect(fetch_, &QPushButton::clicked, this, &archive_window::fetch);
  connect(cancel_, &QPushButton::clicked, this, &archive_window::cancel);
  return row;
}

recording_query archive_window::query() const {
  return query_of(patient_->text(),
                  from_ticked_->isChecked() ? std::optional(from_->date()) : std::nullopt,
                  to_ticked_->isChecked() ? std::optional(to_->date()) : std::nullopt);
}

void archive_window::show_recordings(std::vector<archived_recording> found) {
  found_ = std::move(found);
  in_folder_.assign(found_.size(), false);
  left_out_.assign(found_.size(), false);
  {
    const QSignalBlocker quiet(table_);
    // Rows are put in unsorted, each where it is put, then sorted as the header says.
    table_->setSortingEnabled(false);
    table_->setRowCount(static_cast<int>(found_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
      const archived_recording& recording = found_[static_cast<std::size_t>(row)];
      const auto texts = row_texts(recording);
      for (int column = 0; column < column_count; ++column) {
        auto* item = new QTableWidgetItem(texts[static_cast<std::size_t>(column)]);
        if (column == patient_id_column) {
          item->setData(Qt::UserRole, row);
          item->setCheckState(kind_of(recording.sop_class_uid).can_hold_motion_channels
                                  ? Qt::Checked
                                  : Qt::Unchecked);
        }
        if (column == sop_instance_uid_column) item->setToolTip(item->text());
        table_->setItem(row, column, item);
      }
    }
    table_->setSortingEnabled(true);
    look_in_folder();
  }
  table_->resizeColumnsToContents();
  if (!found_.empty()) fit_to_the_table();
  update_fetch_button();
}

std::size_t archive_window::index_at(int row) const {
  return static_cast<std::size_t>(table_->item(row, patient_id_column)->data(Qt::UserRole).toInt());
}

int archive_window::row_of(const std::string& sop_instance_uid) const {
  for (int row = 0; row < table_->rowCount(); ++row)
    if (found_[index_at(row)].sop_instance_uid == sop_instance_uid) return row;
  return -1;
}

std::vector<archived_recording> archive_window::ticked_recordings() const {
  std::vector<archived_recording> ticked;
  for (int row = 0; row < table_->rowCount(); ++row) {
    if (table_->item(row, patient_id_column)->checkState() == Qt::Checked)
      ticked.push_back(found_[index_at(row)]);
  }
  std::stable_sort(ticked.begin(), ticked.end(), [](const auto& a, const auto& b) {
    return a.recording_start < b.recording_start;
  });
  return ticked;
}

std::size_t archive_window::to_fetch() const {
  std::size_t count = 0;
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, patient_id_column)->checkState() == Qt::Checked &&
        !in_folder_[index_at(row)])
      ++count;
  return count;
}

void archive_window::tick_all(bool ticked) {
  {
    const QSignalBlocker quiet(table_);
    for (int row = 0; row < table_->rowCount(); ++row)
      table_->item(row, patient_id_column)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
  update_fetch_button();
}

// A fetch writes each recording as FOLDER/<patient's folder>/<start>_<SOP instance UID>.dcm, and
// only once it is whole: a recording with such a file there is not fetched again.
void archive_window::look_in_folder() {
  std::map<QString, QSet<QString>> uids_in;  // by patient's folder
  for (std::size_t index = 0; index < found_.size(); ++index) {
    const QString patient_folder =
        QDir::fromNativeSeparators(folder_) + QLatin1Char('/') +
        QString::fromStdString(folder_name_for_patient(found_[index].patient_id));
    auto [there, new_folder] = uids_in.try_emplace(patient_folder);
    if (new_folder) {
      const QStringList names =
          QDir(patient_folder).entryList({QStringLiteral("*_*.dcm")}, QDir::Files | QDir::Hidden);
      for (const QString& name : names) there->second.insert(name.section('_', -1).chopped(4));
    }
    in_folder_[index] =
        there->second.contains(QString::fromStdString(found_[index].sop_instance_uid));
    show_fetched_state(index);
  }
}

void archive_window::show_fetched_state(std::size_t index) {
  const int row = row_of(found_[index].sop_instance_uid);
  if (row < 0) return;
  QString state;
  if (left_out_[index])
    state = QStringLiteral("no motion channels: deleted");
  else if (in_folder_[index])
    state = QStringLiteral("in the folder");
  if (QTableWidgetItem* item = table_->item(row, fetched_column)) item->setText(state);
  table_->resizeColumnToContents(fetched_column);
}

// A window too narrow for the columns as their texts need them is widened, as far as its screen
// has room: the last column, the UID, is then shown whole rather than with its middle elided.
void archive_window::fit_to_the_table() {
  QHeaderView& header = *table_->horizontalHeader();
  // Every column sized to its texts, the last one too, measures the width they need. The last is
  // then made small again before it stretches: stretching keeps a last column at least as wide as
  // it was, and one wider than the room left would need a scroll bar to be seen whole.
  header.setStretchLastSection(false);
  table_->resizeColumnsToContents();
  const int more = header.length() - table_->viewport()->width();
  header.resizeSection(sop_instance_uid_column, header.minimumSectionSize());
  header.setStretchLastSection(true);
  if (more > 0 && screen())
    resize(std::min(width() + more, screen()->availableGeometry().width()), height());
}

void archive_window::left_out(const std::vector<std::string>& paths, bool nothing_exported) {
  QStringList named;
  {
    const QSignalBlocker quiet(table_);
    for (const std::string& path : paths) {
      named << QDir::toNativeSeparators(QString::fromStdString(path));
      const auto fetched = uid_of_path_.find(path);
      if (fetched == uid_of_path_.end()) continue;
      for (std::size_t index = 0; index < found_.size(); ++index) {
        if (found_[index].sop_instance_uid != fetched->second) continue;
        left_out_[index] = true;
        in_folder_[index] = false;
        show_fetched_state(index);
        if (const int row = row_of(fetched->second); row >= 0)
          table_->item(row, patient_id_column)->setCheckState(Qt::Unchecked);
      }
    }
  }
  update_fetch_button();
  if (named.isEmpty()) return;
  say(QStringLiteral("Left out of the export and deleted, as they have not the three motion "
                     "channels:\n%1%2")
          .arg(named.join(QLatin1Char('\n')),
               nothing_exported ? QStringLiteral("\nNothing was exported.") : QString()),
      true);
}

void archive_window::set_traces_shown(bool shown) {
  traces_shown_ = shown;
  set_busy(busy_);
}

void archive_window::set_folder(const QString& folder) {
  folder_ = QDir::toNativeSeparators(folder);
  folder_shown_->setText(folder_);
  {
    const QSignalBlocker quiet(table_);
    look_in_folder();
  }
  update_fetch_button();
}

void archive_window::choose_folder() {
  // The folder fetched into is made by the fetch: until then the dialog opens at the nearest
  // folder above it that is there, rather than at a name it cannot find.
  QString start = folder_;
  while (!QFileInfo(start).isDir()) {
    const QString above = QFileInfo(start).absolutePath();
    if (above == start) break;
    start = above;
  }
  const QString chosen =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Fetch the recordings into"), start);
  if (!chosen.isEmpty()) set_folder(chosen);
}

void archive_window::say(const QString& text, bool failure) {
  message_->setStyleSheet(failure ? QStringLiteral("QLabel { color: #a00000; }") : QString());
  message_->setText(text);
}

void archive_window::set_busy(bool busy) {
  busy_ = busy;
  const bool idle = !busy && !traces_shown_;
  const bool has_archive = archive() != nullptr;
  for (QWidget* part : std::initializer_list<QWidget*>{patient_, from_ticked_, to_ticked_, table_,
                                                       tick_all_, tick_none_, change_folder_})
    part->setEnabled(idle);
  search_->setEnabled(idle && has_archive);
  archive_choice_->setEnabled(idle && archives_.size() > 1);
  from_->setEnabled(idle && from_ticked_->isChecked());
  to_->setEnabled(idle && to_ticked_->isChecked());
  cancel_->setEnabled(busy && (searching_ || cancel_flag_));
  update_fetch_button();
}

// The count follows the ticks, and Fetch says how many it will fetch: the ticked ones that are
// not in the folder already. With all of those there, it only opens them.
void archive_window::update_fetch_button() {
  std::size_t ticked = 0, there = 0;
  for (int row = 0; row < table_->rowCount(); ++row) {
    if (table_->item(row, patient_id_column)->checkState() != Qt::Checked) continue;
    ++ticked;
    if (in_folder_[index_at(row)]) ++there;
  }
  ticked_count_->setText(
      table_->rowCount() == 0
          ? QString()
          : QStringLiteral("%1 of %2 ticked%3")
                .arg(ticked)
                .arg(table_->rowCount())
                .arg(there > 0 ? QStringLiteral(", %1 of them in the folder already").arg(there)
                               : QString()));
  if (ticked == 0)
    fetch_->setText(QStringLiteral("Fetch"));
  else if (ticked > there)
    fetch_->setText(QStringLiteral("Fetch %1").arg(ticked - there));
  else
    fetch_->setText(QStringLiteral("Open %1").arg(ticked));
  fetch_->setEnabled(!busy_ && !traces_shown_ && ticked > 0);
}

void archive_window::search() {
  if (busy_ || traces_shown_ || !archive()) return;
  recording_query asked;
  try {
    asked = query();
  } catch (...) {
    say(words_of_current(), true);
    return;
  }
  show_recordings({});
  progress_->reset();
  say(QStringLiteral("Searching %1 for the recordings of patient %2\u2026")
          .arg(QString::fromStdString(archive()->name), QString::fromStdString(asked.patient_id)));
  searching_ = true;
  set_busy(true);
  // A search let go of by Cancel may still hand in its answer: only the latest search's counts.
  const unsigned search = ++searches_;
  search_cancel_ = std::make_shared<cancel_flag>(false);
  start_work([this, open = open_, archive = *archive(), asked, search,
              cancelled = search_cancel_](const archive_worker::report& report) {
    try {
      auto found = open(archive)->find(asked, cancelled.get());
      report([this, found = std::move(found), asked, search]() mutable {
        if (search == searches_) search_done(std::move(found), asked);
      });
    } catch (...) {
      report([this, words = words_of_current(), search] {
        if (search != searches_) return;
        searching_ = false;
        set_busy(false);
        say(words, true);
      });
    }
  });
}

void archive_window::search_done(std::vector<archived_recording> found,
                                 const recording_query& asked) {
  searching_ = false;
  set_busy(false);
  const std::size_t count = found.size();
  show_recordings(std::move(found));
  if (count > 0) {
    say(QStringLiteral("%1 recording(s) found. Untick those you do not want, then press Fetch.")
            .arg(count));
    return;
  }
  const bool range = !asked.from_date.empty() || !asked.to_date.empty();
  say(QStringLiteral("%1 holds no waveform recordings of patient %2%3.")
          .arg(QString::fromStdString(archive()->name), QString::fromStdString(asked.patient_id),
               range ? QStringLiteral(" in that date range") : QString()));
}

// The window is given back at once and the search's answer dropped; on its own thread the search
// stops at its next question, its association cut where the archive does not answer.
void archive_window::search_cancelled() {
  ++searches_;
  if (search_cancel_) *search_cancel_ = true;
  search_cancel_.reset();
  worker_.abandon();
  searching_ = false;
  set_busy(false);
  say(QStringLiteral("The search was cancelled."));
}

void archive_window::start_work(std::function<void(const archive_worker::report&)> work) {
  try {
    if (worker_.start(std::move(work))) return;
    say(QStringLiteral("The archive's last answer is still awaited; try again in a moment."), true);
  } catch (...) {
    say(QStringLiteral("The archive cannot be asked: %1").arg(words_of_current()), true);
  }
  cancel_flag_.reset();
  searching_ = false;
  set_busy(false);
}

void archive_window::fetch() {
  if (busy_ || traces_shown_ || !archive()) return;
  std::vector<archived_recording> chosen = ticked_recordings();
  if (chosen.empty()) return;
  // The progress counts what is fetched; those in the folder already are only handed on.
  const std::size_t fetching = to_fetch();
  already_there_ = chosen.size() - fetching;
  progress_->setFormat(fetching > 0 ? QStringLiteral("%v of %m") : QString());
  progress_->setRange(0, static_cast<int>(std::max<std::size_t>(fetching, 1)));
  progress_->setValue(0);
  if (fetching > 0)
    say(QStringLiteral("Fetching %1 recording(s) into %2\u2026").arg(fetching).arg(folder_));
  else
    say(QStringLiteral("Opening %1 recording(s) in %2\u2026").arg(chosen.size()).arg(folder_));
  cancel_flag_ = std::make_shared<cancel_flag>(false);
  set_busy(true);
  const std::string folder = QDir::fromNativeSeparators(folder_).toStdString();
  start_work([this, open = open_, archive = *archive(), chosen, folder,
              shown = folder_.toStdString(),
              cancelled = cancel_flag_](const archive_worker::report& report) mutable {
    try {
      // Tried before the archive is asked, in the command line's words.
      if (const auto fault = fetch_folder_fault(folder, chosen.front().patient_id); !fault.empty())
        throw archive_error("The recordings cannot be fetched into \"" + shown + "\": " + fault +
                                ". Choose another folder with Change\u2026",
                            error_kind::output);
      if (!QDir().mkpath(QString::fromStdString(folder)))
        throw archive_error("The folder " + folder + " cannot be made: choose another one.",
                            error_kind::output);
      int whole = 0;
      const auto paths = open(archive)->fetch(
          chosen, folder,
          [&](std::size_t index, const std::string&) {
            report([this, done = ++whole, uid = chosen[index].sop_instance_uid] {
              progress_->setValue(done);
              for (std::size_t k = 0; k < found_.size(); ++k)
                if (found_[k].sop_instance_uid == uid) {
                  in_folder_[k] = true;
                  show_fetched_state(k);
                }
            });
          },
          cancelled.get());
      report([this, ordered = in_order_of_start(chosen, paths)] { fetch_done(ordered); });
    } catch (...) {
      report([this, words = words_of_current()] { fetch_failed(words); });
    }
  });
}

void archive_window::fetch_failed(const QString& words) {
  const bool cancelled = cancel_flag_ && *cancel_flag_;
  cancel_flag_.reset();
  set_busy(false);
  if (cancelled) {
    const QString fetched_whole =
        QStringLiteral(
            "The fetch was cancelled: %1 of %2 recording(s) had been fetched whole "
            "into %3")
            .arg(progress_->value())
            .arg(progress_->maximum())
            .arg(folder_);
    say(words.isEmpty() ? fetched_whole + QStringLiteral(". The archive has not answered since: "
                                                         "its connection ends at its timeout, "
                                                         "and what it was sending is deleted then.")
                        : fetched_whole + QStringLiteral("; nothing half-fetched was kept."));
  } else {
    say(words, true);
  }
  update_fetch_button();
}

void archive_window::fetch_done(const std::vector<std::pair<std::string, std::string>>& done) {
  cancel_flag_.reset();
  set_busy(false);
  progress_->setValue(progress_->maximum());
  std::vector<std::string> paths;
  uid_of_path_.clear();
  for (const auto& [uid, path] : done) {
    paths.push_back(path);
    uid_of_path_[path] = uid;
  }
  {
    const QSignalBlocker quiet(table_);
    look_in_folder();
  }
  update_fetch_button();
  // Into the patient's folder in the folder shown.
  const QString into =
      paths.empty()
          ? folder_
          : QDir::toNativeSeparators(QFileInfo(QString::fromStdString(paths.front())).path());
  const std::size_t fetched_now = paths.size() - std::min(paths.size(), already_there_);
  if (already_there_ == 0)
    say(QStringLiteral("%1 recording(s) fetched into %2.").arg(paths.size()).arg(into));
  else if (fetched_now == 0)
    say(QStringLiteral("The %1 recording(s) were in %2 already: none was fetched.")
            .arg(paths.size())
            .arg(into));
  else
    say(QStringLiteral("%1 recording(s) fetched into %2, %3 found there already.")
            .arg(fetched_now)
            .arg(into)
            .arg(already_there_));
  emit fetched(paths);
}

void archive_window::cancel() {
  if (searching_) {
    search_cancelled();
    return;
  }
  if (!cancel_flag_) return;
  *cancel_flag_ = true;
  cancel_->setEnabled(false);
  say(QStringLiteral("Cancelling the fetch\u2026"));
  // The archive hears of it with its next message; one that has stopped answering is not waited
  // for: its connection ends at its timeout, and what it was sending is deleted then.
  QTimer::singleShot(cancel_wait, this, [this, cancelled = cancel_flag_] {
    if (cancel_flag_ != cancelled) return;  // that fetch has ended
    worker_.abandon();
    fetch_failed({});
  });
}

void archive_window::closeEvent(QCloseEvent* event) {
  if (busy_) {
    cancel();
    // The archive is told to stop; a call that does not end in time is left to end on its own,
    // and whatever it still reports is dropped.
    worker_.let_go(archive_worker::close_wait);
  }
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

}  // namespace motion
