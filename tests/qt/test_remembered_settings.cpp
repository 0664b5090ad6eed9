// The remembered settings: each type reads back what was written, reads as
// its default while absent or unreadable, and is stored in the form earlier
// runs wrote (a plain list of window numbers, a point, texts), so a desk
// remembered before still opens.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "qt/own_settings.h"
#include "panel/control_id.h"
#include "qt/remembered_settings.h"
#include "readbacks/readbacks.h"

using namespace motavik;
namespace remembered = motavik::qt::remembered;

class RememberedSettingsTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  void initTestCase() {
    QVERIFY(settings_.isValid());
  }
  void init() { motavik::testing::OwnSettings::Clear(); }

  void absentSettingsReadAsTheirDefaults() {
    QVERIFY(remembered::kOpenWindows.read().isEmpty());
    QVERIFY(!remembered::kMainWindowPosition.read());
    QVERIFY(!remembered::ChildWindowPosition(kSystem).read());
    QVERIFY(!remembered::ChildWindowSize(kSystem).read());
    QVERIFY(remembered::kFileFolder.read().isEmpty());
    QVERIFY(remembered::kRecentFiles.read().isEmpty());
    QCOMPARE(remembered::kChartWindowSeconds.read(), 60);
    QVERIFY(remembered::kBoardPort.read().isEmpty());
    for (const ReadbackQuantity& q : ReadbackQuantities())
      QCOMPARE(remembered::ChartLineShown(q).read(), q.shownAtStart);
  }

  void eachTypeReadsBackWhatWasWritten() {
    remembered::kOpenWindows.write({133, 137});
    remembered::kMainWindowPosition.write(QPoint(12, -40));
    remembered::ChildWindowPosition(kSpeedControl).write(QPoint(300, 200));
    remembered::ChildWindowSize(kRegisterDisplay).write(QSize(480, 420));
    remembered::kRecentFiles.write({QStringLiteral("/a/one.txt"), QStringLiteral("/b/two.txt")});
    remembered::kChartWindowSeconds.write(600);
    const ReadbackQuantity& speed = QuantityOf(Readback::kSpeed);
    remembered::ChartLineShown(speed).write(!speed.shownAtStart);
    remembered::kBoardPort.write(QStringLiteral("/dev/ttyUSB3"));

    QCOMPARE(remembered::kOpenWindows.read(), (QList<int>{133, 137}));
    QVERIFY(remembered::kMainWindowPosition.read() == QPoint(12, -40));
    QVERIFY(remembered::ChildWindowPosition(kSpeedControl).read() == QPoint(300, 200));
    QVERIFY(!remembered::ChildWindowPosition(kSystem).read());  // each window its own place
    QVERIFY(remembered::ChildWindowSize(kRegisterDisplay).read() == QSize(480, 420));
    QVERIFY(!remembered::ChildWindowSize(kSpeedControl).read());
    QCOMPARE(remembered::kRecentFiles.read(), (QStringList{QStringLiteral("/a/one.txt"), QStringLiteral("/b/two.txt")}));
    QCOMPARE(remembered::kChartWindowSeconds.read(), 600);
    QCOMPARE(remembered::ChartLineShown(speed).read(), !speed.shownAtStart);
    QCOMPARE(remembered::ChartLineShown(QuantityOf(Readback::kDuty)).read(), QuantityOf(Readback::kDuty).shownAtStart);
    QCOMPARE(remembered::kBoardPort.read(), QStringLiteral("/dev/ttyUSB3"));

    // The window numbers are a plain list, as the desk has always kept them.
    QCOMPARE(QSettings().value(QStringLiteral("desk/openWindows")).toList(), (QVariantList{133, 137}));
    // A place forgotten is gone, not a point at the origin.
    remembered::kMainWindowPosition.write(std::nullopt);
    QVERIFY(!remembered::kMainWindowPosition.read());
  }

  void unreadableValuesReadAsTheDefault() {
    QSettings().setValue(QStringLiteral("plot/windowSeconds"), QStringLiteral("a minute"));
    QSettings().setValue(QStringLiteral("desk/openWindows"), QVariantList{133, QStringLiteral("x"), 137});
    QCOMPARE(remembered::kChartWindowSeconds.read(), 60);
    QCOMPARE(remembered::kOpenWindows.read(), (QList<int>{133, 137}));
    // A size that is no size, or not a size at all, is none.
    for (const QVariant& notASize : {QVariant(QSize(0, 300)), QVariant(QSize(-5, 10)), QVariant(QStringLiteral("big")),
                                     QVariant(QPoint(3, 4))}) {
      QSettings().setValue(QStringLiteral("windows/133/size"), notASize);
      QVERIFY2(!remembered::ChildWindowSize(kRegisterDisplay).read(), qPrintable(notASize.toString()));
    }
  }

  // The window of a recording opens where the last recording was opened;
  // before any was, where the last one was made.
  void theRecordingFolderFallsBackToTheRecordersFolder() {
    QVERIFY(remembered::RecordingFolder(QSettings()).isEmpty());
    remembered::kRecorderFolder.write(QStringLiteral("/made/here"));
    QCOMPARE(remembered::RecordingFolder(QSettings()), QStringLiteral("/made/here"));
    remembered::kRecordingFolder.write(QStringLiteral("/opened/there"));
    QCOMPARE(remembered::RecordingFolder(QSettings()), QStringLiteral("/opened/there"));
  }
};

QTEST_GUILESS_MAIN(RememberedSettingsTest)
#include "test_remembered_settings.moc"
