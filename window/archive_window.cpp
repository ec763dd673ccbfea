#include "window/archive_window.h"

#include <QCheckBox>
#include <QCloseEvent>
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
#include <new>
#include <utility>

#include "archive/recording_files.h"

namespace motion {
namespace {

// The table's columns, as --list prints them.
constexpr std::array<const char*, 7> column_titles = {
    "Patient ID",         "Patient name",    "Study date",      "Study description",
    "Series description", "Recording start", "SOP instance UID"};

std::array<QString, 7> row_texts(const archived_recording& recording) {
  const auto text = [](const std::string& value) { return QString::fromStdString(value); };
  return {text(recording.patient_id),
          text(recording.patient_name),
          readable_date_time(recording.study_date),
          text(recording.study_description),
          text(recording.series_description),
          readable_date_time(recording.recording_start),
          text(recording.sop_instance_uid)};
}

// The words of a failure on the worker's thread, for the window.
QString words_of(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::bad_alloc&) {
    return QStringLiteral("out of memory");
  } catch (const std::exception& error) {
    return QString::fromStdString(error.what());
  } catch (...) {
    return QStringLiteral("an unknown failure");
  }
}

// The fetched files in the order of their recordings' start, which the fetch fills in where the
// archive did not give it.
std::vector<std::string> in_order_of_start(const std::vector<archived_recording>& recordings,
                                           const std::vector<std::string>& paths) {
  std::vector<std::size_t> order(std::min(recordings.size(), paths.size()));
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return recordings[a].recording_start < recordings[b].recording_start;
  });
  std::vector<std::string> ordered;
  for (const std::size_t k : order) ordered.push_back(paths[k]);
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
  const int field = date.style()
                        ->subControlRect(QStyle::CC_ComboBox, &option,
                                         QStyle::SC_ComboBoxEditField, &date)
                        .width();
  if (field < text) date.setMinimumWidth(hint.width() + text - field);
}

}  // namespace

recording_query query_of(const QString& patient_id, std::optional<QDate> from,
                         std::optional<QDate> to) {
  recording_query query;
  query.patient_id = patient_id_as_asked(patient_id.toStdString());
  if (query.patient_id.empty()) throw archive_error("Type the patient ID to search for.");
  refuse_patient_pattern(query.patient_id);
  if (from && to && *to < *from)
    throw archive_error(
        "The date range ends before it begins: the \"to\" date is before the "
        "\"from\" date.");
  if (from) query.from_date = dicom_date(*from).toStdString();
  if (to) query.to_date = dicom_date(*to).toStdString();
  return query;
}

QString readable_date_time(const std::string& dicom) {
  const QString text = QString::fromStdString(dicom);
  const QDate date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
  if (!date.isValid()) return text;
  const QString day = date.toString(Qt::ISODate);
  if (text.size() == 8) return day;
  const QTime time = QTime::fromString(text.mid(8, 6), QStringLiteral("HHmmss"));
  return time.isValid() ? day + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) : text;
}

QString default_fetch_folder() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath();
  return QDir::toNativeSeparators(documents + QStringLiteral("/motion-export"));
}

archive_window::archive_window(archive_settings archive, const QString& patient_id, QWidget* parent)
    : QWidget(parent),
      archive_(std::move(archive)),
      folder_(default_fetch_folder()),
      patient_(new QLineEdit(patient_id, this)),
      from_ticked_(new QCheckBox(QStringLiteral("From"), this)),
      from_(new QDateEdit(this)),
      to_ticked_(new QCheckBox(QStringLiteral("to"), this)),
      to_(new QDateEdit(this)),
      search_(new QPushButton(QStringLiteral("Search"), this)),
      table_(new QTableWidget(this)),
      folder_shown_(new QLabel(this)),
      change_folder_(new QPushButton(QStringLiteral("Change\u2026"), this)),
      progress_(new QProgressBar(this)),
      fetch_(new QPushButton(QStringLiteral("Fetch"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      message_(new QLabel(this)),
      worker_(*this) {
  setWindowTitle(
      QStringLiteral("%1 - Archive - motion-export").arg(QString::fromStdString(archive_.name)));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(query_row());
  add_table();
  layout->addWidget(table_, 1);
  layout->addWidget(folder_row());
  layout->addWidget(fetch_row());
  message_->setObjectName("message");
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message_);
  set_folder(folder_);
  set_busy(false);
  say(QStringLiteral("Type the patient ID and press Search."));
  resize(1100, 560);
}

archive_window::~archive_window() {
  if (cancel_flag_) *cancel_flag_ = true;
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
  table_->setColumnCount(static_cast<int>(column_titles.size()));
  QStringList titles;
  for (const char* title : column_titles) titles << QString::fromUtf8(title);
  table_->setHorizontalHeaderLabels(titles);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableWidget::itemChanged, this, &archive_window::update_fetch_button);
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
  const QSignalBlocker quiet(table_);
  table_->setRowCount(static_cast<int>(found_.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto texts = row_texts(found_[static_cast<std::size_t>(row)]);
    for (int column = 0; column < table_->columnCount(); ++column) {
      auto* item = new QTableWidgetItem(texts[static_cast<std::size_t>(column)]);
      if (column == 0) item->setCheckState(Qt::Checked);
      table_->setItem(row, column, item);
    }
  }
  table_->resizeColumnsToContents();
  update_fetch_button();
}

std::vector<archived_recording> archive_window::ticked_recordings() const {
  std::vector<archived_recording> ticked;
  for (int row = 0; row < table_->rowCount(); ++row) {
    if (table_->item(row, 0)->checkState() == Qt::Checked)
      ticked.push_back(found_[static_cast<std::size_t>(row)]);
  }
  std::stable_sort(ticked.begin(), ticked.end(), [](const auto& a, const auto& b) {
    return a.recording_start < b.recording_start;
  });
  return ticked;
}

void archive_window::set_folder(const QString& folder) {
  folder_ = QDir::toNativeSeparators(folder);
  folder_shown_->setText(folder_);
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
  for (QWidget* part : std::initializer_list<QWidget*>{patient_, from_ticked_, to_ticked_, search_,
                                                       table_, change_folder_})
    part->setEnabled(!busy);
  from_->setEnabled(!busy && from_ticked_->isChecked());
  to_->setEnabled(!busy && to_ticked_->isChecked());
  cancel_->setEnabled(busy && cancel_flag_);
  update_fetch_button();
}

void archive_window::update_fetch_button() {
  fetch_->setEnabled(!busy_ && !ticked_recordings().empty());
}

void archive_window::search() {
  if (busy_) return;
  recording_query asked;
  try {
    asked = query();
  } catch (const archive_error& refused) {
    say(QString::fromStdString(refused.what()), true);
    return;
  }
  show_recordings({});
  progress_->reset();
  say(QStringLiteral("Searching %1 for the recordings of patient %2\u2026")
          .arg(QString::fromStdString(archive_.name), QString::fromStdString(asked.patient_id)));
  set_busy(true);
  start_work([this, archive = archive_, asked](const archive_worker::report& report) {
    try {
      auto found = find_recordings(archive, asked);
      report([this, found = std::move(found), asked]() mutable {
        search_done(std::move(found), asked);
      });
    } catch (...) {
      report([this, words = words_of(std::current_exception())] {
        set_busy(false);
        say(words, true);
      });
    }
  });
}

void archive_window::search_done(std::vector<archived_recording> found,
                                 const recording_query& asked) {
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
          .arg(QString::fromStdString(archive_.name), QString::fromStdString(asked.patient_id),
               range ? QStringLiteral(" in that date range") : QString()));
}

void archive_window::start_work(std::function<void(const archive_worker::report&)> work) {
  try {
    if (worker_.start(std::move(work))) return;
    say(QStringLiteral("The archive's last answer is still awaited; try again in a moment."), true);
  } catch (const std::exception& failure) {
    say(QStringLiteral("The archive cannot be asked: %1").arg(failure.what()), true);
  }
  cancel_flag_.reset();
  set_busy(false);
}

void archive_window::fetch() {
  if (busy_) return;
  std::vector<archived_recording> chosen = ticked_recordings();
  if (chosen.empty()) return;
  progress_->setRange(0, static_cast<int>(chosen.size()));
  progress_->setValue(0);
  say(QStringLiteral("Fetching %1 recording(s) into %2\u2026").arg(chosen.size()).arg(folder_));
  cancel_flag_ = std::make_shared<cancel_flag>(false);
  set_busy(true);
  const std::string folder = QDir::fromNativeSeparators(folder_).toStdString();
  start_work([this, archive = archive_, chosen, folder, shown = folder_.toStdString(),
              cancelled = cancel_flag_](const archive_worker::report& report) mutable {
    try {
      // Tried before the archive is asked, in the command line's words.
      if (const auto fault = fetch_folder_fault(folder, chosen.front().patient_id); !fault.empty())
        throw archive_error("The recordings cannot be fetched into \"" + shown + "\": " + fault +
                            ". Choose another folder with Change\u2026");
      if (!QDir().mkpath(QString::fromStdString(folder)))
        throw archive_error("The folder " + folder + " cannot be made: choose another one.");
      int whole = 0;
      const auto paths = fetch_recordings(
          archive, chosen, folder,
          [&](std::size_t, const std::string&) {
            report([this, done = ++whole] { progress_->setValue(done); });
          },
          cancelled.get());
      report([this, ordered = in_order_of_start(chosen, paths)] { fetch_done(ordered); });
    } catch (...) {
      report([this, words = words_of(std::current_exception())] { fetch_failed(words); });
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
}

void archive_window::fetch_done(const std::vector<std::string>& paths) {
  cancel_flag_.reset();
  set_busy(false);
  progress_->setValue(progress_->maximum());
  // Into the patient's folder in the folder shown.
  const QString into =
      paths.empty()
          ? folder_
          : QDir::toNativeSeparators(QFileInfo(QString::fromStdString(paths.front())).path());
  say(QStringLiteral("%1 recording(s) fetched into %2.").arg(paths.size()).arg(into));
  emit fetched(paths);
}

void archive_window::cancel() {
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
