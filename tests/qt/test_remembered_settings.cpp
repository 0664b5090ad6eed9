// The remembered settings: each type reads back what was written, reads as
// its default while absent or unreadable, and is stored in the form earlier
// runs wrote (a plain list of window numbers, a point, texts), so a desk
// remembered before still opens.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "qt/own_settings.h"
#include "panel/control_id.h"
#include "qt/desk_settings.h"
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
    QVERIFY(!remembered::kMainWindowSize.read());
    QVERIFY(remembered::kDockLayout.read().isEmpty());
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
    remembered::kMainWindowSize.write(QSize(480, 420));
    remembered::kDockLayout.write({QStringLiteral("137 below 0 front 0 0 760 420")});
    remembered::kRecentFiles.write({QStringLiteral("/a/one.txt"), QStringLiteral("/b/two.txt")});
    remembered::kChartWindowSeconds.write(600);
    const ReadbackQuantity& speed = QuantityOf(Readback::kSpeed);
    remembered::ChartLineShown(speed).write(!speed.shownAtStart);
    remembered::kBoardPort.write(QStringLiteral("/dev/ttyUSB3"));

    QCOMPARE(remembered::kOpenWindows.read(), (QList<int>{133, 137}));
    QVERIFY(remembered::kMainWindowPosition.read() == QPoint(12, -40));
    QVERIFY(remembered::kMainWindowSize.read() == QSize(480, 420));
    QCOMPARE(remembered::kDockLayout.read(), QStringList{QStringLiteral("137 below 0 front 0 0 760 420")});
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
      QSettings().setValue(QStringLiteral("desk/mainWindowSize"), notASize);
      QVERIFY2(!remembered::kMainWindowSize.read(), qPrintable(notASize.toString()));
    }

  }

  // Where the child windows were, one line each, reads back as it was
  // written; a line that says nothing readable is left out, not guessed at.
  void dockPlacesReadBackAsWritten() {
    using qt::DockPlace, qt::DockPlaceLines, qt::DockPlacesFrom;
    const QList<DockPlace> places{
        {.dialog = 137, .floating = false, .beside = false, .group = 0, .front = true, .geometry = QRect(0, 0, 760, 420)},
        {.dialog = 130, .floating = false, .beside = true, .group = 1, .front = false, .geometry = QRect(0, 0, 380, 300)},
        {.dialog = 133, .floating = true, .geometry = QRect(-40, 1200, 480, 420)}};
    remembered::kDockLayout.write(DockPlaceLines(places));
    QCOMPARE(DockPlacesFrom(remembered::kDockLayout.read()), places);
    QStringList lines = DockPlaceLines(places);
    lines << QStringLiteral("134 sideways 0 front 0 0 10 10") << QStringLiteral("135 floating 1 2 0 5")
          << QStringLiteral("136 below x front 0 0 10 10") << QStringLiteral("garbage");
    QCOMPARE(DockPlacesFrom(lines), places);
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
