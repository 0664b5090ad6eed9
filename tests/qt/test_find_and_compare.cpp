// How the windows draw the search, the marks of what changed, the Redo
// command, the comparison and the presets menu; what they do is the panel's
// and is tested on the in-memory surface.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "qt/compare_window.h"
#include "qt/find_bar.h"
#include "qt/own_settings.h"
#include "qt/panel_commands.h"
#include "qt/remembered_settings.h"
#include "qt/sim_panel_rig.h"

using namespace motavik;
using motavik::testing::SimPanelRig;

namespace {

struct Rig : SimPanelRig {
  Rig() { Tick(); }
  QAction* command(qt::CommandKind kind) {
    for (const qt::PanelCommand& c : qt::PanelCommands())
      if (c.kind == kind) return window().commandAction(c);
    return nullptr;
  }
  void Choose(std::string_view field, int code) {
    surface().controlAs<QComboBox>(control::OfField(field))->setCurrentIndex(code);
    panel->engine().OnSelectionChange(control::OfField(field));
  }
};

}  // namespace

class FindAndCompareTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  void init() { motavik::testing::OwnSettings::Clear(); }

  // Ctrl+F, a few letters and Enter reach a field: its window shown and
  // active, the list focused and highlighted.
  void theKeyboardAloneReachesAField() {
    Rig rig;
    rig.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
    QTest::keySequence(&rig.window(), QKeySequence(QStringLiteral("Ctrl+F")));
    qt::FindBar* bar = rig.window().findBar();
    QVERIFY(bar->hasFocus());
    QTest::keyClicks(bar, QStringLiteral("dead time"));
    QVERIFY(!bar->hits().empty());
    QCOMPARE(QString::fromStdString(bar->hits().front().field), QStringLiteral("DT"));
    QVERIFY(bar->popupCompleter()->popup()->isVisible());
    // Enter takes the best hit, and closes nothing.
    QTest::keyClick(bar, Qt::Key_Return);
    QVERIFY(rig.window().isVisible());
    auto* list = rig.control<QComboBox>(control::OfField("DT"));
    QVERIFY(list->window()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), 5000);
    QVERIFY2(!list->styleSheet().isEmpty(), "highlighted");
    // Escape empties the field and leaves the panel open.
    bar->setFocus();
    QTest::keyClicks(bar, QStringLiteral("Reg2"));
    QTest::keyClick(bar, Qt::Key_Escape);
    QVERIFY(bar->text().isEmpty());
    QVERIFY(rig.window().isVisible());
  }

  void aFieldOffItsDefaultIsBoldAndItsPageCountsIt() {
    Rig rig;
    QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);
    auto* list = rig.control<QComboBox>(control::OfField("DT"));
    QVERIFY(!list->font().bold());
    QCOMPARE(rig.control<QPushButton>(control::kBridgePwmButton)->text(), QStringLiteral("Bridge PWM"));
    rig.Choose("DT", 20);
    QVERIFY(list->font().bold());
    QVERIFY(list->toolTip().contains(QStringLiteral("Chip default: 1600 ns (code 32)")));
    QVERIFY(list->toolTip().contains(QStringLiteral("Now: 1000 ns (code 20)")));
    QCOMPARE(rig.control<QPushButton>(control::kBridgePwmButton)->text(), QStringLiteral("Bridge PWM (1)"));
  }

  // With every page's fields off their defaults, the counts on the buttons
  // leave the main controls as wide as they were.
  void theCountsLeaveTheMainWindowItsWidth() {
    Rig rig;
    QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);
    QCoreApplication::processEvents();
    const int width = rig.window().controlsRect().width();
    for (const Control& c : AllControls()) {
      if (c.role != Role::kList || !c.exchanges || c.view || !IsFieldName(c.field) || c.field == PolePairField::name)
        continue;
      const Field& f = FieldByName(c.field);
      rig.Choose(f.name, static_cast<int>(f.defaultCode == 0 ? 1 : 0));
    }
    QVERIFY(rig.control<QPushButton>(control::kSpeedControlButton)->text().endsWith(QLatin1Char(')')));
    QCoreApplication::processEvents();
    QCOMPARE(rig.window().controlsRect().width(), width);
  }

  void undoAndRedoAreLabelledByTheStep() {
    Rig rig;
    QAction* undo = rig.command(qt::CommandKind::kUndo);
    QAction* redo = rig.command(qt::CommandKind::kRedo);
    QCOMPARE(redo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QVERIFY(!redo->isEnabled());
    rig.Choose("DT", 20);
    QCOMPARE(undo->text(), QString::fromUtf8("&Undo Dead Time 1600 ns \u2192 1000 ns"));
    undo->trigger();
    QVERIFY(redo->isEnabled());
    QCOMPARE(redo->text(), QString::fromUtf8("&Redo Dead Time 1600 ns \u2192 1000 ns"));
    QCOMPARE(rig.control<QComboBox>(control::OfField("DT"))->currentIndex(), 32);
  }

  // The comparison's table: one row per field that differs, a Take per row
  // and Load all; the window goes once it is closed.
  void theComparisonShowsTheRowsAndTakesThem() {
    Rig rig;
    QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);
    rig.Choose("DT", 20);
    rig.Choose("SG", 3);
    rig.command(qt::CommandKind::kCompareWithDefaults)->trigger();
    qt::CompareWindow& compare = rig.window().compareWindow();
    QVERIFY(compare.isVisible());
    QTableWidget* table = compare.table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Dead Time (DT)"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Reg2"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1000 ns"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1600 ns"));
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Defaults"));
    QTest::mouseClick(qobject_cast<QPushButton*>(table->cellWidget(0, 4)), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(rig.ChipField("DT"), 32u);
    QTest::mouseClick(compare.loadAllButton(), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!compare.loadAllButton()->isEnabled());
    compare.close();
    rig.Tick();
    QVERIFY(!compare.isVisible());
  }

  void aPresetSavedIsListedInThePresetsMenu() {
    QTemporaryDir folder;
    qt::remembered::kPresetFolder.write(folder.path());
    Rig rig;
    QVERIFY(rig.window().presetFolder() == folder.path());
    QVERIFY(QFile(folder.filePath(QStringLiteral("Pump.rst"))).open(QIODevice::WriteOnly));
    QMenu* presets = nullptr;
    for (QMenu* menu : rig.window().findChildren<QMenu*>())
      if (menu->title() == QStringLiteral("&Presets")) presets = menu;
    QVERIFY(presets);
    emit presets->aboutToShow();
    QStringList texts;
    for (QAction* a : presets->actions()) texts << a->text();
    QVERIFY(texts.contains(QString::fromUtf8("Save as Preset\u2026")));
    QVERIFY(texts.contains(QStringLiteral("Pump")));
  }
};

QTEST_MAIN(FindAndCompareTest)
#include "test_find_and_compare.moc"
