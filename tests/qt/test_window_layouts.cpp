// The windows as built from their tables: every bound field has its list on
// its page, the hidden controls stay hidden, the start texts are in place;
// and the two small conversions the windows make for the user (file dialog
// filters, the link fields' tool tip).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDockWidget>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <set>

#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "qt/main_window.h"
#include "qt/qt_control_surface.h"
#include "qt/window_layouts.h"
#include "qt/window_placement.h"
#include "readbacks/readbacks.h"

using namespace motavik;
using qt::layout::Cell;

namespace {

constexpr int kPages[] = {kBridgePwm,   kSpeedControl, kMotorCommutation,
                          kMotorControl, kSystem,       kDiagnostic};

std::set<ControlId> ListIdsOf(const qt::layout::WindowLayout& table) {
  std::set<ControlId> ids;
  for (const auto& item : table.items) {
    if (item.cell == Cell::kList || item.cell == Cell::kColouredList) ids.insert(item.control);
  }
  return ids;
}

/// Whether a widget is of the kind a control of `role` is made as.
bool FitsRole(const QWidget* w, Role role) {
  switch (role) {
    case Role::kText: return qobject_cast<const QLabel*>(w) != nullptr;
    case Role::kEdit: return qobject_cast<const QLineEdit*>(w) != nullptr;
    case Role::kButton: return qobject_cast<const QPushButton*>(w) != nullptr;
    case Role::kList: return qobject_cast<const QComboBox*>(w) != nullptr;
    case Role::kCheckBox: return qobject_cast<const QCheckBox*>(w) != nullptr;
  }
  return false;
}

}  // namespace

class WindowLayoutsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyPageFieldHasItsListOnce();
  void everyControlIsBuiltOnceInItsWindow();
  void windowsHaveTheirCaptions();
  void hiddenControlsStayHidden();
  void startTextsAndDefaultButton();
  void fileFiltersInQtForm();
  void readbackCaptionsFollowTheReadbackTable();
  void childWindowsOpenBesideTheMainWindowOnScreen();
};

void WindowLayoutsTest::everyPageFieldHasItsListOnce() {
  for (const int page : kPages) {
    std::set<ControlId> expected;
    for (const Field& f : FieldCatalogue()) {
      const Control* bound = BoundControl(f.name);
      if (bound && bound->role == Role::kList && bound->id.dialog == page) expected.insert(bound->id);
    }
    QVERIFY(!expected.empty());
    const auto* table = qt::layout::FindWindowLayout(page);
    QVERIFY(table);
    int lists = 0;
    for (const auto& item : table->items) lists += item.cell == Cell::kList ? 1 : 0;
    QCOMPARE(ListIdsOf(*table), expected);
    QCOMPARE(lists, static_cast<int>(expected.size()));  // none twice
  }
}

// Every row of the control table is made, once, in its own window, as a
// widget of its role with its start text; and the windows make no control
// the table does not have.
// The window a control stands in: its child window (a dock of the main
// window, docked or floating), else the window it is in.
static QWidget* HolderOf(QWidget* control) {
  for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
    if (qobject_cast<QDockWidget*>(up)) return up;
  return control->window();
}

void WindowLayoutsTest::everyControlIsBuiltOnceInItsWindow() {
  qt::MainWindow window;
  const qt::QtControlSurface& s = window.surface();
  std::size_t ids = 0;
  for (const Control& c : AllControls()) {
    for (int k = 0; k < c.count; ++k) {
      const ControlId id{c.id.dialog, c.id.control + k};
      ++ids;
      QWidget* w = s.control(id);
      QVERIFY2(w, qPrintable(QStringLiteral("no widget for %1/%2").arg(id.dialog).arg(id.control)));
      QCOMPARE(HolderOf(w), s.window(id.dialog));
      QVERIFY2(FitsRole(w, c.role), qPrintable(QString::number(id.control)));
      if (const auto* label = qobject_cast<const QLabel*>(w))
        QCOMPARE(label->text(), QString::fromUtf8(c.startText.data(), c.startText.size()));
      if (const auto* button = qobject_cast<const QPushButton*>(w))
        QCOMPARE(button->text(), QString::fromUtf8(c.startText.data(), c.startText.size()));
    }
  }
  QCOMPARE(s.controls().size(), ids);  // nothing else registered, nothing twice
  const auto cellsOf = [](const qt::layout::WindowLayout& table) {
    // A readback's value beside its count names the count's control and
    // makes none of its own.
    const auto isControl = [](const qt::layout::Item& item) {
      return item.control != ControlId{} && item.cell != qt::layout::Cell::kReadbackValue;
    };
    return static_cast<std::size_t>(std::count_if(table.items.begin(), table.items.end(), isControl));
  };
  std::size_t cells = cellsOf(qt::layout::MainWindowLayout());
  for (const auto& table : qt::layout::ChildWindowLayouts()) cells += cellsOf(table);
  QCOMPARE(cells, ids);
}

void WindowLayoutsTest::windowsHaveTheirCaptions() {
  qt::MainWindow window;
  const struct {
    int dialog;
    const char* caption;
  } kCaptions[] = {{kMainWindow, "Q7215 Demo Board Serial Interface V3.2"},
                   {kBridgePwm, "Q7215 - Bridge PWM"},
                   {kSpeedControl, "Q7215 - Speed Control"},
                   {kMotorCommutation, "Q7215 - Motor Commutation"},
                   {kRegisterDisplay, "Register Setting Display"},
                   {kMotorControl, "Q7215 - Motor Control"},
                   {kSystem, "Q7215 - System"},
                   {kDiagnostic, "Q7215 - Diagnostic"},
                   {kDataAcquisition, "Q7215 - Data Acquisition"},
                   {kAutomaticTuning, "Q7215 - Automatic Tuning"}};
  for (const auto& c : kCaptions) {
    QWidget* w = window.surface().window(c.dialog);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString::fromLatin1(c.caption));
    if (c.dialog != kMainWindow) {
      QCOMPARE(w->parentWidget(), &window);  // owned by the main window: one of its docks
      QVERIFY(qobject_cast<QDockWidget*>(w));
    }
  }
}

void WindowLayoutsTest::hiddenControlsStayHidden() {
  qt::MainWindow window;
  window.show();
  const struct {
    ControlId id;
    bool enabled;
  } kHidden[] = {{control::kReadIdButton, true}, {control::kBoardIdText, true},
                 {control::kTestButton, true},   {control::kReadbackSelectList, false},
                 {control::kBaudEdit, false},    {control::kSavList, true}};
  window.surface().ShowWindow(kRegisterDisplay);
  for (const auto& h : kHidden) {
    QWidget* w = window.surface().control(h.id);
    QVERIFY2(w, qPrintable(QString::number(h.id.control)));
    QVERIFY(!w->isVisible());
    QCOMPARE(w->isEnabled(), h.enabled);
  }
  QCOMPARE(window.surface().controlAs<QLineEdit>(control::kBaudEdit)->maxLength(), 7);
}

void WindowLayoutsTest::startTextsAndDefaultButton() {
  qt::MainWindow window;
  auto& s = window.surface();
  const struct {
    ControlId id;
    const char* text;
  } kTexts[] = {{control::kLinkState, "False!"},
                {control::kCurrentLimiting, "Current Limiting"},
                {control::CountOf(Readback::kSpeed), "0x XXX"},
                {control::OfFlag("BL"), "BL"},
                {control::kUpdateIcToGuiButton, "Update\nIC >> GUI"},
                {control::kUnderspeedRpm, "XXX [rpm]"},
                {control::kPwmPeriodLabel, "XXX [\u00b5s]"},
                {control::RegisterLabel(30), "0x XXX"},
                {control::kNvmStatus, "Idle"},
                {control::ValueOf(Readback::kPhaseAdvance), "0000"},
                {control::kMaxSpeedShown, "0"}};
  for (const auto& t : kTexts) QCOMPARE(QString::fromStdString(s.Text(t.id)), QString::fromUtf8(t.text));
  QVERIFY(s.controlAs<QPushButton>(control::kSetShuntButton)->isDefault());
  // Lists start with nothing selected, also once entries are added.
  s.AppendEntry(control::kTuningPolePairsList, "1");
  QCOMPARE(s.SelectedIndex(control::kTuningPolePairsList), -1);
  QVERIFY(s.unknownControls().empty());
}

void WindowLayoutsTest::fileFiltersInQtForm() {
  QCOMPARE(qt::ToQtNameFilters("RST Files(*.rst)|*.rst|All Files(*.*)|*.*||"),
           QStringList({QStringLiteral("RST Files (*.rst)"), QStringLiteral("All Files (*)")}));
  QCOMPARE(qt::ToQtNameFilters("Texts|*.txt;*.log||"), QStringList({QStringLiteral("Texts (*.txt *.log)")}));
  QCOMPARE(qt::ToQtNameFilters(""), QStringList());
}

// Each readback's value stands beside the captions the readback table gives
// it, in table order: its label on the main window; its label and, after the
// value, its unit on the Data Acquisition window.
void WindowLayoutsTest::readbackCaptionsFollowTheReadbackTable() {
  using qt::layout::Item;
  const auto isCaption = [](const Item& item, std::string_view text) {
    return item.cell == Cell::kCaption && item.text == text;
  };
  const std::vector<Item>& main = qt::layout::MainWindowLayout().items;
  const std::vector<Item>& acquisition = qt::layout::FindWindowLayout(kDataAcquisition)->items;
  std::size_t inMain = 0;
  std::size_t inAcquisition = 0;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    while (inMain + 1 < main.size() && !isCaption(main[inMain], q.mainLabel)) ++inMain;
    QVERIFY2(inMain + 1 < main.size(), q.mainLabel.data());
    QCOMPARE(main[++inMain].cell, Cell::kText);
    QVERIFY(main[inMain].control == control::CountOf(q.id));

    while (inAcquisition + 2 < acquisition.size() &&
           !isCaption(acquisition[inAcquisition], q.acquisitionLabel)) {
      ++inAcquisition;
    }
    QVERIFY2(inAcquisition + 2 < acquisition.size(), q.acquisitionLabel.data());
    QCOMPARE(acquisition[++inAcquisition].cell, Cell::kText);
    QVERIFY(acquisition[inAcquisition].control == control::ValueOf(q.id));
    QVERIFY2(isCaption(acquisition[++inAcquisition], q.unit), q.unit.data());
  }
}

// A child opens to the right of the main window when there is room, else
// below, else to its left, cascading; never off the screen. A remembered
// place no screen shows any more is dropped.
void WindowLayoutsTest::childWindowsOpenBesideTheMainWindowOnScreen() {
  const QRect screen(0, 0, 1366, 738);
  const QRect mainWindow(100, 50, 700, 420);
  const struct {
    QSize size;
    int cascade;
    QPoint expected;
  } kCases[] = {
      {{400, 300}, 0, {808, 50}},   // right, beside the buttons
      {{400, 300}, 2, {808, 106}},  // right, two steps down
      {{600, 250}, 0, {100, 478}},  // too wide for the right: below
      {{600, 500}, 0, {766, 50}},   // no side has room: clamped into the screen
  };
  for (const auto& c : kCases) {
    const QPoint at = qt::PlaceBeside(mainWindow, c.size, screen, c.cascade);
    QCOMPARE(at, c.expected);
    QVERIFY(screen.contains(QRect(at, c.size)));
    QVERIFY(!QRect(at, c.size).intersects(mainWindow) || c.size.height() > 300);
  }
  // No side has room and the right side, clamped, would cover the RUN/STOP
  // button: a place that leaves it clear is taken.
  const QRect runButton(700, 380, 90, 30);
  const QSize wide(700, 500);
  QVERIFY(QRect(qt::PlaceBeside(mainWindow, wide, screen, 0), wide).intersects(runButton));
  const QPoint clear = qt::PlaceBeside(mainWindow, wide, screen, 0, runButton);
  QVERIFY(screen.contains(QRect(clear, wide)));
  QVERIFY(!QRect(clear, wide).intersects(runButton));
  QCOMPARE(qt::PlaceBeside(mainWindow, {400, 300}, screen, 0, runButton), QPoint(808, 50));

  // A window that may shrink takes the first side with room for its least
  // size, as large as that side allows.
  const struct {
    QSize wanted, least;
    std::optional<QRect> expected;
  } kCutCases[] = {
      {{600, 800}, {500, 300}, QRect(808, 0, 558, 738)},   // right, cut in width and height
      {{1000, 300}, {600, 200}, QRect(100, 478, 1000, 260)},  // below, from the owner's left edge
      {{1300, 900}, {1200, 200}, QRect(66, 478, 1300, 260)},  // below, moved left to fit
      {{900, 900}, {800, 300}, std::nullopt},                 // no side holds it
  };
  for (const auto& c : kCutCases) {
    const std::optional<QRect> cut = qt::ShrunkBeside(mainWindow, c.wanted, c.least, screen);
    QCOMPARE(cut, c.expected);
    if (cut) {
      QVERIFY(screen.contains(*cut));
      QVERIFY(!cut->intersects(mainWindow));
    }
  }
  const QRect onRight(1000, 50, 300, 420);  // the owner on the right: the left side
  QCOMPARE(qt::ShrunkBeside(onRight, {1200, 500}, {700, 300}, screen), std::optional<QRect>(QRect(0, 50, 992, 500)));

  QCOMPARE(qt::StillOnScreen({900, 200}, {400, 300}, screen), std::optional<QPoint>(QPoint(900, 200)));
  QCOMPARE(qt::StillOnScreen({2200, 200}, {400, 300}, screen), std::nullopt);  // a monitor removed
  QCOMPARE(qt::StillOnScreen({300, -290}, {400, 300}, screen), std::nullopt);  // title above the screen

  // Places near the integer limits (a hand-edited or foreign desk) are off
  // every screen: the far edges do not wrap round onto it.
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  for (const QPoint far : {QPoint(kMax - 10, 200), QPoint(300, kMax - 10), QPoint(kMax, kMax), QPoint(kMin, 200),
                           QPoint(kMin + 10, kMin + 10), QPoint(kMax - 200, kMin)}) {
    QCOMPARE(qt::StillOnScreen(far, {400, 300}, screen), std::nullopt);
    QCOMPARE(qt::StillOnScreen(far, {kMax, kMax}, screen), std::nullopt);
  }
  // A main window at such a place still gets its child windows on screen.
  // (Its far edges stay representable: QRect keeps right = x + w - 1 in int.)
  for (const QRect owner : {QRect(kMax - 701, kMax - 421, 700, 420), QRect(kMin, kMin, 700, 420)}) {
    const QPoint at = qt::PlaceBeside(owner, {400, 300}, screen, 3, runButton);
    QVERIFY2(screen.contains(QRect(at, QSize(400, 300))), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
  }
}

QTEST_MAIN(WindowLayoutsTest)
#include "test_window_layouts.moc"
