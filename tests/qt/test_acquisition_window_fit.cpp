// The Data Acquisition window on a small laptop screen: 1366 x 768 at 125 %
// scaling. Floated off the main window, it must fit that screen with room
// for a window frame, and its chart grows with the window; with all seven
// lines shown, every label of the chart is whole there.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "qt/own_settings.h"
#include "qt/chart_canvas.h"
#include "qt/chart_checks.h"
#include "qt/child_windows.h"
#include "qt/main_window.h"
#include "qt/readback_panel.h"
#include "qt/readback_plot.h"
#include "qt/sim_panel_rig.h"

using namespace motavik;

namespace {

constexpr double kScale = 1.25;
constexpr QSize kScreen{1366, 768};
/// Room for the frame the window manager draws: borders and a title bar.
constexpr QSize kFrame{16, 40};

}  // namespace

class AcquisitionWindowFitTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:

  void fitsASmallScreenAt125PercentAndItsChartGrows() {
    testing::SimPanelRig rig;
    rig.surface().ShowWindow(kDataAcquisition);
    qt::ChildWindow* window = rig.window().child(kDataAcquisition);
    window->setFloating(true);
    QCoreApplication::processEvents();
    QVERIFY(window->isVisible());
    QCOMPARE(window->devicePixelRatioF(), kScale);
    // The least size it can have is the size it opens with on that screen
    // (a window opens no larger than two thirds of the screen).
    const QSize physical = (QSizeF(window->minimumSizeHint()) * kScale).toSize() + kFrame;
    QVERIFY2(physical.width() <= kScreen.width() && physical.height() <= kScreen.height(),
             qPrintable(QStringLiteral("%1 x %2 px with its frame").arg(physical.width()).arg(physical.height())));

    qt::ChartCanvas* chart = rig.window().readbackPanel()->plot()->canvas();
    const QSize whole = window->wholeSize() + QSize(0, 200);  // room for the chart; no scrolling
    window->resize(whole);
    QCoreApplication::processEvents();
    const QSize before = chart->size();
    window->resize(whole + QSize(200, 100));
    QCoreApplication::processEvents();
    QCOMPARE(chart->width(), before.width() + 200);
    QVERIFY(chart->height() > before.height());
  }

  // At the least size the window takes, every label of the chart is whole
  // with all seven lines.
  void everyLabelIsWholeAtTheLeastSizeWithAllLines() {
    testing::SimPanelRig rig;
    rig.surface().ShowWindow(kDataAcquisition);
    qt::ReadbackPlot* plot = rig.window().readbackPanel()->plot();
    for (const ReadbackQuantity& q : ReadbackQuantities()) plot->setQuantityShown(q.id, true);
    qt::ChildWindow* window = rig.window().child(kDataAcquisition);
    window->setFloating(true);
    window->resize(window->minimumSizeHint());
    for (int i = 0; i < 30; ++i) rig.Tick();
    QCoreApplication::processEvents();
    QCOMPARE(plot->canvas()->strips().size(), std::size_t{6});
    const QStringList problems = testing::UnreadableLabels(*plot->canvas());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
  QApplication app(argc, argv);
  AcquisitionWindowFitTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_acquisition_window_fit.moc"
