// The live chart's cost per acquisition tick with a full window of noisy
// readbacks, as a real board gives them (every value moves by a count or two
// at every sample), on the offscreen platform; and the cost of opening a
// recording:
//   BM_PlotTick          adding one sample: the series, the columns, the
//                        strips' ranges and what the drawing must redraw,
//                        the window 10 s to 10 min, 4 or 7 lines
//   BM_PlotTickDrawn     the same on a chart shown, and drawing what changed
//                        as the screen does after each tick (the strips slid
//                        by the window system, the new columns and the time
//                        labels painted); at 3 ticks a second, 3.3 ms here
//                        would be 1 % of one core
//   BM_PlotRedrawAll     drawing the whole chart, for comparison: what a tick
//                        would cost if it redrew everything
//   BM_OpenRecording     reading a ten-minute recording (1,800 rows) from its
//                        file and showing it whole in a chart, drawn
// Run: QT_QPA_PLATFORM=offscreen build/bin/motavik_plot_bench, or
// scripts/chart-bench.sh for the mean and spread over several runs
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <random>

#include "qt/chart_canvas.h"
#include "qt/readback_plot.h"
#include "readbacks/readback_record.h"
#include "files/recording_reader.h"

namespace {

using namespace std::chrono;
using motavik::PhysicalReadbacks;
using motavik::Readback;

constexpr milliseconds kTick{333};

// Readbacks of a motor running at 3000 rpm with one or two counts of noise
// on every value.
class NoisyBoard {
 public:
  PhysicalReadbacks Next() {
    PhysicalReadbacks r;
    r[Readback::kSpeed] = 3000 + 1.5 * Counts();
    r[Readback::kCurrent] = 0.8 + 0.0176 * Counts();
    r[Readback::kVoltage] = 12.0 + 0.0528 * Counts();
    r[Readback::kTemperature] = 45.0 + 0.451 * Counts();
    r[Readback::kDemand] = 60.0 + 0.0978 * Counts();
    r[Readback::kDuty] = 58.0 + 0.0978 * Counts();
    r[Readback::kPhaseAdvance] = 14.0 + 0.7 * Counts();
    return r;
  }

 private:
  int Counts() { return counts_(random_); }
  std::mt19937 random_{1};
  std::uniform_int_distribution<int> counts_{-2, 2};
};

struct Rig {
  motavik::qt::ReadbackPlot plot;
  NoisyBoard board;
  system_clock::time_point now{seconds{1797426307}};

  Rig(int windowSeconds, bool allLines) {
    plot.resize(640, 560);
    plot.setWindowSeconds(windowSeconds);
    for (const motavik::ReadbackQuantity& q : motavik::ReadbackQuantities()) {
      plot.setQuantityShown(q.id, allLines || q.shownAtStart);
    }
    plot.show();
    QApplication::processEvents();
    const auto fill = duration_cast<milliseconds>(seconds{windowSeconds}) / kTick + 1;
    for (int i = 0; i < fill; ++i) Tick();
    QApplication::processEvents();
  }
  void Tick() { plot.addSample(now += kTick, board.Next()); }
};

const char* Lines(const benchmark::State& state) { return state.range(1) ? "7 lines" : "4 lines"; }

void BM_PlotTick(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) rig.Tick();
  state.SetLabel(Lines(state));
}
BENCHMARK(BM_PlotTick)->ArgsProduct({{10, 60, 600}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_PlotTickDrawn(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
  motavik::qt::ChartCanvas& canvas = *rig.plot.canvas();
  canvas.resetPaintedArea();
  for (auto _ : state) {
    rig.Tick();
    QApplication::processEvents();  // paints what the tick changed
  }
  const double chart = static_cast<double>(canvas.width()) * canvas.height();
  state.counters["drawn_share"] = static_cast<double>(canvas.paintedArea()) / chart / state.iterations();
  state.SetLabel(Lines(state));
}
BENCHMARK(BM_PlotTickDrawn)->ArgsProduct({{10, 60, 600}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_PlotRedrawAll(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), true);
  QWidget* canvas = rig.plot.canvas();
  QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    canvas->render(&painter);
  }
  state.SetLabel("7 lines");
}
BENCHMARK(BM_PlotRedrawAll)->ArgsProduct({{60, 600}, {1}})->Unit(benchmark::kMicrosecond);

void BM_OpenRecording(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath(QStringLiteral("run.csv")).toStdString();
  {
    NoisyBoard board;
    std::ofstream file(path);
    file << motavik::ReadbackCsvHeader() << '\n';
    motavik::ReadbackRecord r;
    r.time = system_clock::time_point{seconds{1797426307}};
    for (int i = 0; i < 1800; ++i) {  // ten minutes at three acquisitions a second
      r.time += kTick;
      r.values = board.Next();
      file << motavik::ReadbackCsvRow(r) << '\n';
    }
  }
  for (auto _ : state) {
    const motavik::RecordingRead read = motavik::ReadRecordingFile(path);
    motavik::qt::ReadbackPlot plot(motavik::qt::ReadbackPlot::Kind::kRecording);
    plot.resize(640, 560);
    plot.showRecording(read.records);
    QImage image(plot.canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    plot.canvas()->render(&painter);
    benchmark::DoNotOptimize(read.records.size());
  }
}
BENCHMARK(BM_OpenRecording)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // The chart remembers its window and lines: start from none remembered.
  QCoreApplication::setOrganizationName(QStringLiteral("motavik2-bench"));
  QSettings().clear();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
