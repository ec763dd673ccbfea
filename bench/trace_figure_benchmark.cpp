// Trace figure speed, offscreen: the figure written to a 2000 x 800 PNG from the table (what
// motion-export-cli --plot adds to an export) and a full replot of the window's three panels, at
// 3 x 10^4 to 3 x 10^7 points; a replot zoomed in to 1 % of the samples (what panning a zoomed
// view costs per frame), a whole frame of panning it with the pointer's readout, and the time from
// handing the table over to the window's first painted frame, at 3 x 1,000,000 and
// 3 x 10,000,000 points. The table is drawn as three recordings, with their file markers. The
// same replots with the summary pane shown (each panel's tolerance band with the strip under the
// samples beyond it) and both cursors set, the figure kept at the same size, so that they compare
// with the replots without them in the same run (--benchmark_enable_random_interleaving=true
// alternates them).
//
//   QT_QPA_PLATFORM=offscreen trace_figure_benchmark [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "plot/figure_image.h"
#include "plot/tolerance_band.h"
#include "window/time_cursors.h"
#include "window/trace_window.h"

namespace {

using motion::matched_channel;
using motion::motion_table;

// A breathing-like motion of `rows` samples in each of the three motion columns.
const motion_table& table_of(std::size_t rows) {
  static std::map<std::size_t, motion_table> made;
  auto found = made.find(rows);
  if (found != made.end()) return found->second;
  std::vector<motion::motion_column> columns;
  const char* labels[] = {"Head-Feet", "Ant.-Post.", "Left-Right"};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> values(rows);
    for (std::size_t s = 0; s < rows; ++s) {
      values[s] = (c + 1) * std::sin(s * 2e-3 * (c + 1)) + 0.05 * std::sin(s * 0.37);
    }
    columns.push_back({labels[c], std::move(values)});
  }
  return made.emplace(rows, motion_table::build(std::move(columns))).first->second;
}

std::vector<matched_channel> motion_chs() {
  return {{0, {"Head-Feet", "0.01"}}, {1, {"Ant.-Post.", "0.01"}}, {2, {"Left-Right", "0.01"}}};
}

// The table as three recordings of a third each, so that the figure draws its file markers.
std::vector<motion::file_rows> three_files(std::size_t rows) {
  return {{"bench_1.dcm", 0}, {"bench_2.dcm", rows / 3}, {"bench_3.dcm", 2 * rows / 3}};
}
constexpr double samples_per_second = 25;

// Heap memory in use by this process, in bytes (glibc's count, whether or not it is resident).
double heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks) + double(info.hblkhd);
}

// Page faults of this process so far: first touches of memory it was given.
double page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_minflt + usage.ru_majflt);
}

// Notes the plot's first paint, so that a run can wait for it.
class paint_watch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

std::unique_ptr<motion::trace_window> shown_window(std::size_t rows) {
  auto window = std::make_unique<motion::trace_window>(table_of(rows), motion_chs(),
                                                       three_files(rows), samples_per_second);
  window->show();
  QApplication::processEvents();
  return window;
}

void full_replot(benchmark::State& state) {
  const auto window = shown_window(std::size_t(state.range(0)));
  for (auto _ : state) window->plot().replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = 3.0 * double(state.range(0));
  state.counters["figure_height"] = window->plot().height();
}

// From the table to the PNG file: the figure built (its one copy of the columns and their block
// extents), drawn at 2000 x 800 and encoded. Freed memory goes back to the system after each
// run, so that every run pays for fresh memory as the one run of motion-export-cli --plot does,
// at every size alike (glibc would otherwise keep blocks up to 32 MiB for the next run, and
// larger ones not).
void figure_png(benchmark::State& state) {
  const motion_table& df = table_of(std::size_t(state.range(0)));
  const auto chs = motion_chs();
  const auto files = three_files(df.row_count());
  const QTemporaryDir folder;
  const std::string path = folder.filePath("figure.png").toStdString();
  for (auto _ : state) {
    motion::write_figure_image(df, chs, files, path);
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.counters["points"] = 3.0 * double(state.range(0));
}

// A shown window whose view is 1 % of the recording, from its middle.
std::unique_ptr<motion::trace_window> shown_window_zoomed_to_one_percent(std::size_t rows) {
  auto window = shown_window(rows);
  motion::trace_view view = window->figure().full_view;
  view.x = {0.50 * double(rows), 0.51 * double(rows)};
  motion::apply_view(window->figure(), view);
  return window;
}

void zoomed_replot(benchmark::State& state) {
  const auto window = shown_window_zoomed_to_one_percent(std::size_t(state.range(0)));
  for (auto _ : state) window->plot().replot(QCustomPlot::rpImmediateRefresh);
}

// The window with its summary pane shown, made taller by the pane's height so that the figure
// keeps its size, and cursors A and B at a quarter and a half of the rows.
std::unique_ptr<motion::trace_window> with_band_and_cursors(
    std::unique_ptr<motion::trace_window> window) {
  const QSize figure = window->plot().size();
  window->findChild<QAction*>("summary")->trigger();
  QApplication::processEvents();
  window->resize(window->width(), window->height() + figure.height() - window->plot().height());
  QApplication::processEvents();
  const auto rows = std::size_t(window->figure().panels.front().graph->data()->size());
  window->navigation().set_cursor(motion::trace_navigation::cursor::a, rows / 4);
  window->navigation().set_cursor(motion::trace_navigation::cursor::b, rows / 2);
  QApplication::processEvents();
  return window;
}

void full_replot_with_band(benchmark::State& state) {
  const auto window = with_band_and_cursors(shown_window(std::size_t(state.range(0))));
  for (auto _ : state) window->plot().replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = 3.0 * double(state.range(0));
  state.counters["figure_height"] = window->plot().height();
}
BENCHMARK(full_replot_with_band)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the band and the cursors add to a full replot, measured in pairs so that both halves of a
// pair meet the same machine: the same window (pane shown, figure at the same size) replotted with
// the bands and the cursors hidden, then shown. The time reported is the replot with them; the
// counters are the medians of both and what the band adds, in percent of the replot without.
void band_added_replot(benchmark::State& state) {
  const auto window = with_band_and_cursors(shown_window(std::size_t(state.range(0))));
  std::vector<QCPLayerable*> added(window->bands().begin(), window->bands().end());
  added.insert(added.end(), window->cursor_lines().begin(), window->cursor_lines().end());
  if (added.size() != 6) {
    state.SkipWithError("the window has not three bands and three cursor pairs");
    return;
  }
  const auto show_band = [&](bool shown) {
    for (auto* layerable : added) layerable->setVisible(shown);
  };
  const auto timed_replot = [&] {
    const auto start = std::chrono::steady_clock::now();
    window->plot().replot(QCustomPlot::rpImmediateRefresh);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> without, with;
  for (auto _ : state) {
    show_band(false);
    without.push_back(timed_replot());
    show_band(true);
    with.push_back(timed_replot());
    state.SetIterationTime(with.back());
  }
  const auto median = [](std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
    return times[times.size() / 2];
  };
  const double without_s = median(without), with_s = median(with);
  state.counters["without_ms"] = without_s * 1e3;
  state.counters["with_ms"] = with_s * 1e3;
  state.counters["added_percent"] = (with_s / without_s - 1) * 100;
}
BENCHMARK(band_added_replot)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void zoomed_replot_with_band(benchmark::State& state) {
  const auto window =
      with_band_and_cursors(shown_window_zoomed_to_one_percent(std::size_t(state.range(0))));
  for (auto _ : state) window->plot().replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(zoomed_replot_with_band)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One frame of panning a view zoomed to 1 %, the pointer over the top panel: the pointer's move
// (the view follows it, the readout reads the sample under it) and the replot it causes.
void pan_frame(benchmark::State& state) {
  const auto window = shown_window_zoomed_to_one_percent(std::size_t(state.range(0)));
  window->navigation().toggle_mode(motion::trace_navigation::mode::pan);
  QWidget& plot = window->plot();
  const QPoint centre = window->figure().panels[0].rect->rect().center();
  const auto send = [&plot](QEvent::Type type, QPoint at, Qt::MouseButton button,
                            Qt::MouseButtons held) {
    QMouseEvent event(type, at, plot.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&plot, &event);
  };
  send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    send(QEvent::MouseMove, centre + QPoint(++step % 2 ? 20 : -20, 0), Qt::NoButton,
         Qt::LeftButton);
    window->plot().replot(QCustomPlot::rpImmediateRefresh);
  }
  send(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(pan_frame)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The replot without the lines: what titles, axes, ticks and the window cost on their own.
void axes_only_replot(benchmark::State& state) {
  const auto window = shown_window(std::size_t(state.range(0)));
  for (auto& panel : window->figure().panels) panel.graph->setVisible(false);
  for (auto _ : state) window->plot().replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(axes_only_replot)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void first_frame(benchmark::State& state) {
  const motion_table& df = table_of(std::size_t(state.range(0)));
  const auto chs = motion_chs();
  double added_bytes = 0;
  double faults = 0;
  for (auto _ : state) {
    const double heap_before = heap_bytes();
    const double faults_before = page_faults();
    paint_watch watch;
    motion::trace_window window(df, chs, three_files(df.row_count()), samples_per_second);
    window.plot().installEventFilter(&watch);
    window.show();
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 10);
    state.PauseTiming();
    added_bytes = heap_bytes() - heap_before;
    faults += page_faults() - faults_before;
    window.plot().removeEventFilter(&watch);
    window.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  // What the window holds per point on top of the table: 16 bytes (key and value) for the one copy
  // of each column it draws, a little for the block extents; 32 or more would mean a second copy.
  state.counters["window_bytes_per_point"] = added_bytes / (3.0 * double(df.row_count()));
  // On virtual machines each fault can cost several microseconds, which then dominates.
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

BENCHMARK(figure_png)
    ->RangeMultiplier(10)
    ->Range(10'000, 10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(full_replot)
    ->RangeMultiplier(10)
    ->Range(10'000, 10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(zoomed_replot)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(first_frame)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A screen large enough for the whole figure, as on a desktop.
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
