// The windows as built from their tables: every bound field has its list on
// its page, the hidden controls stay hidden, the start texts are in place;
// and the two small conversions the windows make for the user (file dialog
// filters, the link fields' tool tip).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <set>

#include "board/board_link.h"
#include "model/field_catalogue.h"
#include "qt/main_window.h"
#include "qt/qt_control_surface.h"
#include "qt/window_layouts.h"
#include "qt/window_placement.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"
#include "tools/readbacks.h"

using namespace motavik;
using qt::layout::Cell;

namespace {

constexpr int kPages[] = {kBridgePwm,   kSpeedControl, kMotorCommutation,
                          kMotorControl, kSystem,       kDiagnostic};

std::set<int> ListIdsOf(const qt::layout::WindowLayout& table) {
  std::set<int> ids;
  for (const auto& item : table.items) {
    if (item.cell == Cell::kList || item.cell == Cell::kColouredList) ids.insert(item.id);
  }
  return ids;
}

}  // namespace

class WindowLayoutsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyPageFieldHasItsListOnce();
  void windowsHaveTheirCaptions();
  void hiddenControlsStayHidden();
  void startTextsAndDefaultButton();
  void fileFiltersInQtForm();
  void linkTooltipExplainsAnOpenFailure();
  void readbackCaptionsFollowTheReadbackTable();
  void childWindowsOpenBesideTheMainWindowOnScreen();
};

void WindowLayoutsTest::everyPageFieldHasItsListOnce() {
  for (const int page : kPages) {
    std::set<int> expected;
    for (const Field& f : FieldCatalogue()) {
      if (f.kind == ControlKind::kList && f.control.dialog == page) expected.insert(f.control.control);
    }
    const auto* table = qt::layout::FindWindowLayout(page);
    QVERIFY(table);
    int lists = 0;
    for (const auto& item : table->items) lists += item.cell == Cell::kList ? 1 : 0;
    QCOMPARE(ListIdsOf(*table), expected);
    QCOMPARE(lists, static_cast<int>(expected.size()));  // none twice
  }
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
    QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    if (c.dialog != kMainWindow) QCOMPARE(w->parentWidget(), &window);  // owned by the main window
  }
}

void WindowLayoutsTest::hiddenControlsStayHidden() {
  qt::MainWindow window;
  window.show();
  const struct {
    ControlId id;
    bool enabled;
  } kHidden[] = {{{kMainWindow, 1067}, true},  {{kMainWindow, 1068}, true},
                 {{kMainWindow, 1152}, true},  {{kMainWindow, 1133}, false},
                 {{kMainWindow, 1040}, false}, {{kRegisterDisplay, 1157}, true}};
  window.surface().ShowWindow(kRegisterDisplay);
  for (const auto& h : kHidden) {
    QWidget* w = window.surface().control(h.id);
    QVERIFY2(w, qPrintable(QString::number(h.id.control)));
    QVERIFY(!w->isVisible());
    QCOMPARE(w->isEnabled(), h.enabled);
  }
  QCOMPARE(window.surface().controlAs<QLineEdit>({kMainWindow, 1040})->maxLength(), 7);
}

void WindowLayoutsTest::startTextsAndDefaultButton() {
  qt::MainWindow window;
  auto& s = window.surface();
  const struct {
    ControlId id;
    const char* text;
  } kTexts[] = {{{kMainWindow, 1072}, "False!"},          {{kMainWindow, 1079}, "Current Limiting"},
                {{kMainWindow, 1110}, "0x XXX"},          {{kMainWindow, 1153}, "BL"},
                {{kMainWindow, 1156}, "Update\nIC >> GUI"}, {{kSpeedControl, 1165}, "XXX [rpm]"},
                {{kBridgePwm, 1084}, "XXX [\u00b5s]"},    {{kRegisterDisplay, 1110}, "0x XXX"},
                {{kRegisterDisplay, 1112}, "Idle"},       {{kDataAcquisition, 1161}, "0000"},
                {{kAutomaticTuning, 1172}, "0"}};
  for (const auto& t : kTexts) QCOMPARE(QString::fromStdString(s.Text(t.id)), QString::fromUtf8(t.text));
  QVERIFY(s.controlAs<QPushButton>({kDataAcquisition, 1069})->isDefault());
  // Lists start with nothing selected, also once entries are added.
  s.AppendEntry({kAutomaticTuning, 1166}, "1");
  QCOMPARE(s.SelectedIndex({kAutomaticTuning, 1166}), -1);
  QVERIFY(s.unknownControls().empty());
}

void WindowLayoutsTest::fileFiltersInQtForm() {
  QCOMPARE(qt::ToQtNameFilters("RST Files(*.rst)|*.rst|All Files(*.*)|*.*||"),
           QStringList({QStringLiteral("RST Files (*.rst)"), QStringLiteral("All Files (*)")}));
  QCOMPARE(qt::ToQtNameFilters("Texts|*.txt;*.log||"), QStringList({QStringLiteral("Texts (*.txt *.log)")}));
  QCOMPARE(qt::ToQtNameFilters(""), QStringList());
}

void WindowLayoutsTest::linkTooltipExplainsAnOpenFailure() {
  const struct {
    bool attached;
    PortError::Kind openFailure;
    const char* expected;
  } kCases[] = {{true, PortError::Kind::kNone, "Board connected on /dev/ttySIM0."},
                {true, PortError::Kind::kPermission, "/dev/ttySIM0"},
                {true, PortError::Kind::kPermission, "group dialout"},
                {true, PortError::Kind::kPermission, "60-q7215-demo.rules"},
                {true, PortError::Kind::kBusy, "Another program holds the port"},
                {false, PortError::Kind::kNone, "No USB bridge described \"Q7215 Demo R0\""}};
  for (const auto& c : kCases) {
    sim::SimBoard board;
    sim::SimDeviceList devices;
    sim::LoopbackPort port(board);
    if (c.attached) port.BindDeviceList(&devices);
    port.SetOpenFailure(c.openFailure);
    sim::RecordingPauser pauser;
    BoardLink link(port, devices, pauser);
    link.Reconnect();
    const QString tip = QString::fromStdString(qt::LinkTooltip(link));
    QVERIFY2(tip.contains(QString::fromLatin1(c.expected)), qPrintable(tip));
  }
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

    while (inAcquisition + 2 < acquisition.size() &&
           !isCaption(acquisition[inAcquisition], q.acquisitionLabel)) {
      ++inAcquisition;
    }
    QVERIFY2(inAcquisition + 2 < acquisition.size(), q.acquisitionLabel.data());
    QCOMPARE(acquisition[++inAcquisition].cell, Cell::kText);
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
  QCOMPARE(qt::StillOnScreen({900, 200}, {400, 300}, screen), std::optional<QPoint>(QPoint(900, 200)));
  QCOMPARE(qt::StillOnScreen({2200, 200}, {400, 300}, screen), std::nullopt);  // a monitor removed
  QCOMPARE(qt::StillOnScreen({300, -290}, {400, 300}, screen), std::nullopt);  // title above the screen
}

QTEST_MAIN(WindowLayoutsTest)
#include "test_window_layouts.moc"
