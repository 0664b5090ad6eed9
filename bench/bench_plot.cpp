// The live chart's cost per acquisition tick with a full window of noisy
// readbacks, as a real board gives them (every value moves by a count or two
// at every sample), on the offscreen platform:
//   BM_PlotTick         adding one sample (series, decimation, the chart's lines
//                       and axes), the window 10 s to 10 min
//   BM_PlotTickPainted  the same plus painting the chart (axes, grid, lines), as
//                       the screen does after each changed sample; at 3 ticks a
//                       second, 3.3 ms here is 1 % of one core
// Run: QT_QPA_PLATFORM=offscreen build/bin/motavik_plot_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>

#include <chrono>
#include <random>

#include <QChartView>

#include "qt/readback_plot.h"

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
    plot.resize(640, 420);
    plot.setWindowSeconds(windowSeconds);
    if (allLines) {
      for (const motavik::ReadbackQuantity& q : motavik::ReadbackQuantities()) plot.setQuantityShown(q.id, true);
    }
    plot.show();
    QApplication::processEvents();
    const auto fill = duration_cast<milliseconds>(seconds{windowSeconds}) / kTick + 1;
    for (int i = 0; i < fill; ++i) Tick();
    QApplication::processEvents();
  }
  void Tick() { plot.addSample(now += kTick, board.Next()); }
};

void BM_PlotTick(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) rig.Tick();
  state.SetLabel(state.range(1) ? "7 lines" : "4 lines");
}
BENCHMARK(BM_PlotTick)->ArgsProduct({{10, 60, 600}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_PlotTickPainted(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
  QWidget* chart = rig.plot.chartView();
  QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    rig.Tick();
    QPainter painter(&image);
    chart->render(&painter);
  }
  state.SetLabel(state.range(1) ? "7 lines" : "4 lines");
}
BENCHMARK(BM_PlotTickPainted)->ArgsProduct({{60, 600}, {0, 1}})->Unit(benchmark::kMicrosecond);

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
