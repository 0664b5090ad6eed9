// The panel's desk in its windows: what it remembers between runs, what it
// explains (tool tips, accessible names, contrast), its keyboard shortcuts,
// the status bar and the link log. On the in-process simulated board, ticks
// run by hand.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "panel/controls.h"
#include "qt/child_windows.h"
#include "qt/desk_settings.h"
#include "qt/link_log_window.h"
#include "qt/panel_commands.h"
#include "qt/panel_widgets.h"
#include "qt/readback_panel.h"
#include "qt/qt_control_surface.h"
#include "qt/remembered_settings.h"
#include "qt/window_layouts.h"
#include "qt/sim_panel_rig.h"
#include "sim/sim_board.h"

using namespace motavik;

namespace {

// Each test builds its own panel and board, so only the settings can pass from one Rig to the
// next. The base is complete before the body runs, which is why the constructor may already call
// Tick(). Every test thus begins with one polling cycle done.
struct Rig : motavik::testing::SimPanelRig {
  Rig() { Tick(); }  // takes up the reset the board reports at power-on
};

// WCAG contrast ratio of two colours.
double Luminance(const QColor& c) {
  // Undoes the gamma of one channel. A mid grey of 128 becomes 0.502, takes the power branch and
  // comes out at about 0.216, far less than half the light of white.
  const auto channel = [](double v) {
    // The threshold applies to the scaled value, so the division comes first: channel values up to
    // 10 (0.0392) take the straight line, 11 and above the power curve.
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  // The three weights add up to 1, so white gives 1 and black gives 0.
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// Lighter over darker, so the order of the arguments does not matter. The result runs from 1 for
// equal colours to 21 for black on white (1.05 / 0.05). Grey 128 reaches about 5.3 against black
// but only about 3.9 against white.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
QColor Of(Rgb c) { return QColor(c.r, c.g, c.b); }

// What a widget stands on as drawn: the colour most of its pixels have.
QColor DrawnBackground(const QImage& image) {
  // operator[] enters a colour not seen before with a count of zero, so the increment needs no
  // test.
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb most = 0;
  // Below any real count, so the first colour met is always taken. Only an image without pixels
  // leaves `most` at 0, which is returned as black.
  int best = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > best) best = it.value(), most = it.key();
  return QColor::fromRgb(most);
}

// The drawn pixel that stands out most from `background`: the heart of a
// stroke of the text.
QColor StrongestInk(const QImage& image, const QColor& background) {
  // Starts at contrast 1, the background against itself. If nothing else was drawn, the background
  // comes back and the caller's 4.5 limit fails, so invisible text cannot pass.
  QColor strongest = background;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgb(image.pixel(x, y));
      // The smoothed edges of a letter are blends of pen and background and score lower than the
      // pen itself, so the maximum is taken and not an average.
      if (Contrast(c, background) > Contrast(strongest, background)) strongest = c;
    }
  return strongest;
}

// The constructor derives the remaining roles from the two colours it is given. The text roles are
// then set by hand, because the derived ones need not be the text colour the row asks for.
// setColor without a group sets the active, inactive and disabled colours alike.
QPalette Theme(const QColor& window, const QColor& text) {
  QPalette palette(window, window);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, text);
  return palette;
}

}  // namespace

class PanelDeskTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void theDeskIsRememberedBetweenRuns();
  void theFirstSaveOpensInTheDocumentsFolder();
  void recentNamesAreToldApart_data();
  void recentNamesAreToldApart();
  void recentKeepsOutPartlyLoadedFiles();
  void aRememberedPlaceNeverCoversStop();
  void everyFlagAndFieldExplainsItself();
  void colouredTextsReadAtFourAndAHalfToOne();
  void colouredTextsReadOnEveryPalette_data();
  void colouredTextsReadOnEveryPalette();
  void everyShortcutExistsAndNoneStartsTheMotor();
  void theStopShortcutStopsARunningMotor();
  void everyChildWindowCarriesStopAndNeverRun();
  void statusBarConfirmsAndWarns();
  void statusBarFollowsTheLink();
  void staleReadbacksAreDrawnAsStale();
  void theBoardIsNamedInTheTitleAndTheLinkFields();
  void undoActionFollowsTheLastBulkChange();
  void linkLogWindowShowsTheLinkEvents();

 private:
  QTemporaryDir settingsDir_;
};

// Must come before any QSettings object exists: the default constructor takes its place from the
// organization and application names, and setPath does not move objects already made. The folder
// is checked first, since the paths below are built on it.
void PanelDeskTest::initTestCase() {
  QVERIFY(settingsDir_.isValid());
  QCoreApplication::setOrganizationName(QStringLiteral("motavik2-test"));
  QCoreApplication::setApplicationName(QStringLiteral("panel-desk"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
}

// Also runs between the rows of a data-driven test, so no test sees windows, folders or recent
// files that an earlier one left behind.
void PanelDeskTest::init() { QSettings().clear(); }

// Windows open at exit open again; the folder and the recent files come
// back; Recent loads a file without a dialog.
void PanelDeskTest::theDeskIsRememberedBetweenRuns() {
  QTemporaryDir files;
  const QString saved = files.filePath(QStringLiteral("first.rst"));
  {
    Rig rig;
    rig.window().restoreDesk();
    rig.surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest&) {
      return std::optional<std::string>(saved.toStdString());
    });
    QTest::mouseClick(rig.control<QPushButton>(control::kSaveButton), Qt::LeftButton);
    QVERIFY(QFile::exists(saved));
    rig.surface().ShowWindow(kSpeedControl);
    rig.surface().ShowWindow(kRegisterDisplay);
    QVERIFY(rig.window().close());
  }
  Rig rig;
  const auto open = [&rig](int dialog) { return !rig.window().child(dialog)->isHidden(); };
  QVERIFY(!open(kSpeedControl));
  rig.window().restoreDesk();
  // Open again (one may be behind the other's tab, as it was left).
  QVERIFY(open(kSpeedControl));
  QVERIFY(open(kRegisterDisplay));
  QVERIFY(!open(kBridgePwm));
  QCOMPARE(QString::fromStdString(rig.panel->engine().fileFolder()), files.path());
  QCOMPARE(rig.window().desk().recentFiles, QStringList{QFileInfo(saved).absoluteFilePath()});

  // Recent: the file loads at once, no dialog asked.
  bool asked = false;
  rig.surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest&) {
    asked = true;
    return std::optional<std::string>();
  });
  rig.surface().SelectIndex(control::OfField("SG"), 2);
  rig.panel->engine().OnSelectionChange(control::OfField("SG"));
  auto* recent = rig.window().menuBar()->findChild<QMenu*>(QString(), Qt::FindChildrenRecursively);
  QVERIFY(recent);
  QAction* first = nullptr;
  for (QMenu* menu : rig.window().menuBar()->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Recent") && !menu->actions().isEmpty()) first = menu->actions().front();
  QVERIFY(first);
  first->trigger();
  QVERIFY(!asked);
  QCOMPARE(rig.surface().SelectedIndex(control::OfField("SG")),
           static_cast<int>(FieldByName("SG").defaultCode));
  QVERIFY(rig.window().statusText().startsWith(QStringLiteral("Loaded ")));
}

// On a first run (nothing remembered) the first Save or Load opens in the
// user's documents folder (or home), not the folder the panel started in.
void PanelDeskTest::theFirstSaveOpensInTheDocumentsFolder() {
  Rig rig;
  rig.window().restoreDesk();
  std::string asked;
  rig.surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest& request) {
    asked = request.startFolder;
    return std::optional<std::string>();
  });
  QTest::mouseClick(rig.control<QPushButton>(control::kSaveButton), Qt::LeftButton);
  QCOMPARE(QString::fromStdString(asked), qt::FirstFileFolder());
  QVERIFY(QString::fromStdString(asked) != QDir::currentPath());
}

// Each row gives full paths and the shortest texts that tell them apart. Folders are added from
// the right, and only to names that clash.
void PanelDeskTest::recentNamesAreToldApart_data() {
  QTest::addColumn<QStringList>("paths");
  QTest::addColumn<QStringList>("texts");
  QTest::newRow("names apart") << QStringList{"/home/u/fan.rst", "/home/u/pump.rst"}
                               << QStringList{"fan.rst", "pump.rst"};
  // Only the two fan.rst files get a folder; pump.rst is unique and stays bare.
  QTest::newRow("same name") << QStringList{"/home/u/motor A/fan.rst", "/home/u/motor B/fan.rst", "/home/u/pump.rst"}
                             << QStringList{"motor A/fan.rst", "motor B/fan.rst", "pump.rst"};
  // The number of folders is settled file by file: rig/fan.rst would still be shared by the first
  // two, so they take two folders, while x/fan.rst is already unique with one.
  QTest::newRow("same folder name too") << QStringList{"/lab/one/rig/fan.rst", "/lab/two/rig/fan.rst", "/x/fan.rst"}
                                        << QStringList{"one/rig/fan.rst", "two/rig/fan.rst", "x/fan.rst"};
  // A folder that bears the file's own name must not confuse the comparison: the texts are
  // fan.rst/fan.rst and b/fan.rst.
  QTest::newRow("name and folder name") << QStringList{"/a/fan.rst/fan.rst", "/b/fan.rst"}
                                        << QStringList{"fan.rst/fan.rst", "b/fan.rst"};
}

void PanelDeskTest::recentNamesAreToldApart() {
  QFETCH(QStringList, paths);
  QFETCH(QStringList, texts);
  // The rows are written with forward slashes; the menu shows the platform's separator. QFETCH
  // gives a local copy, so it may be changed here.
  for (QString& text : texts) text = QDir::toNativeSeparators(text);
  QCOMPARE(qt::RecentMenuTexts(paths), texts);
}

namespace {

// Looked up afresh by title on each call, so callers need not keep a pointer while the list
// changes. qFatal ends the program, so nothing has to be returned after it.
QMenu* RecentMenu(qt::MainWindow& window) {
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("&Recent")) return menu;
  qFatal("no Recent menu");
}

QStringList MenuTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts << action->text();
  return texts;
}

}  // namespace

// Two files of the same name show with their folders; a file that loads
// only partly leaves the list, and its namesake shows by its name alone.
void PanelDeskTest::recentKeepsOutPartlyLoadedFiles() {
  // Saves three files, spoils one and loads it from the menu, then repairs it and loads it through
  // the dialog, reading the Recent menu after each stage.
  QTemporaryDir files;
  QVERIFY(QDir(files.path()).mkpath(QStringLiteral("motor A")) && QDir(files.path()).mkpath(QStringLiteral("motor B")));
  const QString first = files.filePath(QStringLiteral("motor A/fan.rst"));
  const QString second = files.filePath(QStringLiteral("motor B/fan.rst"));
  const QString other = files.filePath(QStringLiteral("pump.rst"));
  Rig rig;
  rig.window().restoreDesk();
  QStringList messages;
  // Keeps each message in order, so that the last one can be examined after the partial load. The
  // text is a view with a length, hence the size passed along.
  rig.surface().setMessageScript([&](int, std::string_view text, std::string_view) { messages << QString::fromUtf8(text.data(), text.size()); });
  for (const QString& path : {first, second, other}) {
    // Captures the loop's path by reference, which is enough because the click below asks for it
    // within the same round.
    rig.surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest&) { return std::optional(path.toStdString()); });
    QTest::mouseClick(rig.control<QPushButton>(control::kSaveButton), Qt::LeftButton);
  }
  const QString sep = QDir::separator();
  // The newest comes first, the reverse of the order of saving: first, second, other gives
  // pump.rst, motor B, motor A.
  QCOMPARE(MenuTexts(*RecentMenu(rig.window())),
           (QStringList{QStringLiteral("pump.rst"), QStringLiteral("motor B") + sep + QStringLiteral("fan.rst"),
                        QStringLiteral("motor A") + sep + QStringLiteral("fan.rst")}));

  // The second file cut to its first lines: it loads only partly.
  QFile cut(second);
  QVERIFY(cut.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = cut.readAll().split('\n');
  cut.close();
  QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Keeps the first half of the lines, rounded down, so the file still begins as a proper one but
  // lacks its later settings.
  for (qsizetype i = 0; i < lines.size() / 2; ++i) cut.write(lines[i] + '\n');
  cut.close();
  // Index 1 is motor B/fan.rst, the file just cut, by the order checked above.
  RecentMenu(rig.window())->actions()[1]->trigger();
  QVERIFY2(!messages.isEmpty() && messages.back().startsWith(QStringLiteral("Only ")), qPrintable(messages.join('|')));
  QCOMPARE(MenuTexts(*RecentMenu(rig.window())), (QStringList{QStringLiteral("pump.rst"), QStringLiteral("fan.rst")}));
  // The stored list is checked as well as the menu, so the file would not come back at the next
  // start.
  QCOMPARE(qt::remembered::kRecentFiles.read().size(), 2);
  // Loaded whole, it is a recent file again.
  QFile::remove(second);
  // QFile::copy refuses to overwrite, so the cut file is removed first. Both files were saved from
  // the same settings, so the copy is a whole file again.
  QVERIFY(QFile::copy(first, second));
  rig.surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest&) { return std::optional(second.toStdString()); });
  QTest::mouseClick(rig.control<QPushButton>(control::kLoadButton), Qt::LeftButton);
  QCOMPARE(MenuTexts(*RecentMenu(rig.window())).size(), 3);
  QCOMPARE(MenuTexts(*RecentMenu(rig.window())).front(), QStringLiteral("motor B") + sep + QStringLiteral("fan.rst"));
}

// No child window covers the RUN/STOP button: docked, they stand beside or
// below the main controls; one left floating on a monitor no longer there
// comes back onto this screen.
void PanelDeskTest::aRememberedPlaceNeverCoversStop() {
  {
    Rig rig;
    rig.window().restoreDesk();
    rig.surface().ShowWindow(kSystem);
    QCoreApplication::processEvents();
    rig.window().child(kSystem)->setFloating(true);
    rig.window().child(kSystem)->move(-5000, -5000);
    QVERIFY(rig.window().close());
  }
  Rig rig;
  rig.window().restoreDesk();
  rig.surface().ShowWindow(kSpeedControl);
  QCoreApplication::processEvents();
  QWidget* run = rig.control<QPushButton>(control::kRunButton);
  const QRect stop(run->mapToGlobal(QPoint(0, 0)), run->size());
  for (const int dialog : {kSpeedControl, kSystem}) {
    QWidget* window = rig.window().child(dialog);
    QVERIFY(!window->isHidden());
    rig.surface().ShowWindow(dialog);  // in front, if the two share tabs
    QCoreApplication::processEvents();
    const QRect shown(window->mapToGlobal(QPoint(0, 0)), window->size());
    QVERIFY2(!shown.intersects(stop), qPrintable(QString::number(dialog)));
    QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().intersects(shown), qPrintable(QString::number(dialog)));
  }
}

// Walks the whole control table, so a control added there is held to the same rules without a
// change here.
void PanelDeskTest::everyFlagAndFieldExplainsItself() {
  Rig rig;
  for (const Control& c : AllControls()) {
    QWidget* w = rig.surface().control(c.id);
    QVERIFY(w);
    if (!c.flag.empty()) {
      const FlagDescription d = DescribeFlag(c.flag);
      QVERIFY2(w->toolTip().contains(QString::fromUtf8(d.fullName.data(), d.fullName.size())), c.flag.data());
      QVERIFY2(w->toolTip().contains(QString::fromUtf8(d.meaning.data(), d.meaning.size())), c.flag.data());
      QVERIFY(!w->accessibleName().isEmpty());
    }
    // The kinds of control a user fills in or picks from must have a name for a screen reader.
    const bool focusable = c.role == Role::kList || c.role == Role::kEdit || c.role == Role::kCheckBox;
    // isVisibleTo asks whether the control would show if its window were open. The child windows
    // are closed here, so isVisible() would skip their controls and check nothing.
    if (focusable && w->isVisibleTo(w->window()))
      QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(QStringLiteral("%1/%2").arg(c.id.dialog).arg(c.id.control)));
    // Only lists that stand for a chip field in a child window must name their register. Pole
    // pairs and the three windows left out are not held to this.
    if (c.role == Role::kList && c.exchanges && IsFieldName(c.field) && c.field != PolePairField::name &&
        c.id.dialog != kMainWindow && c.id.dialog != kRegisterDisplay && c.id.dialog != kAutomaticTuning) {
      const Field& f = FieldByName(c.field);
      const QString reg = QStringLiteral("Reg%1:").arg(f.reg);
      QVERIFY2(w->toolTip().contains(reg), c.field.data());
      // The caption that names the list is its buddy and carries the same tip.
      bool labelled = false;
      // The label is found through its buddy and not by position or text; a list with no such
      // label leaves `labelled` false and fails below.
      for (QLabel* label : w->window()->findChildren<QLabel*>())
        if (label->buddy() == w) labelled = label->toolTip() == w->toolTip();
      QVERIFY2(labelled, c.field.data());
    }
  }
}

// Every colour a text is drawn in, on the window's background; and white on
// the colour of an inverted (reported) flag.
void PanelDeskTest::colouredTextsReadAtFourAndAHalfToOne() {
  // Checks the colours as numbers, without drawing; colouredTextsReadOnEveryPalette measures what
  // is really drawn.
  Rig rig;
  const QColor background = rig.window().palette().color(QPalette::Window);
  for (const Rgb c : {colour::kRed, colour::kGreen, colour::kGrey, colour::kBlack}) {
    QVERIFY2(Contrast(Of(c), background) >= 4.5, qPrintable(Of(c).name()));
  }
  QVERIFY(Contrast(Qt::white, Of(colour::kRed)) >= 4.5);
  // Each label is measured on its own palette, which may differ from the window's.
  for (auto* label : rig.window().findChildren<qt::ColouredLabel*>()) {
    QVERIFY(Contrast(label->currentTextColour(), label->palette().color(QPalette::Window)) >= 4.5);
  }
  // A reported flag is inverted, not only red.
  rig.board.SetStatusBits(40, 1u << 7);
  // The changed status bits reach the labels only by polling, so the ticks must come before the
  // flags are examined.
  rig.Tick();
  rig.Tick();
  auto* ot = rig.control<qt::ColouredLabel>(control::OfFlag("OT"));
  QVERIFY(ot->emphasised());
  // The counterpart: a flag that was not reported must stay plain, or inverting everything would
  // pass.
  QVERIFY(!rig.control<qt::ColouredLabel>(control::OfFlag("TW"))->emphasised());
}

void PanelDeskTest::colouredTextsReadOnEveryPalette_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::newRow("light") << Theme(QColor(240, 240, 240), Qt::black);
  QTest::newRow("white") << Theme(Qt::white, Qt::black);
  QTest::newRow("dark grey") << Theme(QColor(53, 53, 53), Qt::white);
  QTest::newRow("near black") << Theme(QColor(30, 30, 30), QColor(220, 220, 220));
  // The hardest row, since neither black nor white is far away: black reaches about 5.3 here and
  // white about 3.9, so only dark colours can pass 4.5.
  QTest::newRow("mid grey") << Theme(QColor(128, 128, 128), Qt::black);
  QTest::newRow("dark blue") << Theme(QColor(25, 35, 70), Qt::white);
}

// Under each palette every coloured text of the main window (flags read,
// reported and masked, the link and motor states, the current limiting)
// and the demand list are drawn, and the strongest pixel of the text is
// measured against the background it was drawn on.
void PanelDeskTest::colouredTextsReadOnEveryPalette() {
  QFETCH(QPalette, palette);
  const QPalette before = QApplication::palette();
  const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
  QApplication::setPalette(palette);
  Rig rig;
  rig.Tick();
  const auto measure = [&](const QString& state) {
    QCoreApplication::processEvents();
    QStringList faint;
    const auto check = [&](QWidget* w, const QString& name, const QColor& pen) {
      const QImage drawn = w->grab().toImage();
      const QColor background = DrawnBackground(drawn);
      const double penContrast = Contrast(pen, background);
      const double inkContrast = Contrast(StrongestInk(drawn, background), background);
      if (penContrast < 4.5 || inkContrast < 4.5)
        faint << QStringLiteral("%1 %2 (%3 on %4: %5, drawn %6)")
                     .arg(name, state, pen.name(), background.name())
                     .arg(penContrast, 0, 'f', 2)
                     .arg(inkContrast, 0, 'f', 2);
    };
    for (auto* label : rig.window().findChildren<qt::ColouredLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) check(label, label->text(), label->currentPen());
    auto* demand = rig.control<QComboBox>(control::kDemandList);
    check(demand, QStringLiteral("demand list"), demand->palette().color(QPalette::ButtonText));
    // Plain text, as the theme writes it: not a grey that looks disabled.
    if (demand->palette().color(QPalette::ButtonText) != palette.color(QPalette::ButtonText) &&
        Contrast(palette.color(QPalette::ButtonText), DrawnBackground(demand->grab().toImage())) >= 4.5)
      faint << QStringLiteral("demand list %1 not in the theme's text colour").arg(state);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
  };
  measure(QStringLiteral("at start"));
  // Reported flags are drawn inverted, a masked one grey, the motor running.
  rig.board.SetStatusBits(40, sim::status_bit::kOt | sim::status_bit::kWd | sim::status_bit::kCurrentLimiting);
  QTest::mouseClick(rig.control<QCheckBox>(control::OfField("MASK_WD")), Qt::LeftButton);
  QTest::mouseClick(rig.control<QPushButton>(control::kRunButton), Qt::LeftButton);
  rig.Tick();
  rig.Tick();
  QVERIFY(rig.control<qt::ColouredLabel>(control::OfFlag("OT"))->emphasised());
  QVERIFY(!rig.control<qt::ColouredLabel>(control::OfFlag("WD"))->emphasised());
  measure(QStringLiteral("with faults"));
  // No board: the link texts in their failure colour.
  rig.port.Unplug();
  rig.Tick();
  measure(QStringLiteral("without a board"));
}

// Presses every shortcut as a user would and checks after each that neither the panel nor the chip
// has the run bit set.
void PanelDeskTest::everyShortcutExistsAndNoneStartsTheMotor() {
  Rig rig;
  // Commands that want a file are cancelled and messages are swallowed, so no dialog holds up the
  // loop.
  rig.surface().setFileScript([](qt::FileDialogKind, const FileDialogRequest&) { return std::optional<std::string>(); });
  rig.surface().setMessageScript([](int, std::string_view, std::string_view) {});
  QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);  // Undo has work
  // The order of the table matters: the command that closes the panel must stay last, because the
  // wait below needs a window that can still be activated.
  for (const qt::PanelCommand& c : qt::PanelCommands()) {
    if (c.keys.empty()) continue;
    QAction* action = rig.window().commandAction(c);
    QVERIFY(action);
    const QKeySequence keys(QString::fromLatin1(c.keys.data(), c.keys.size()));
    QCOMPARE(action->shortcut(), keys);
    QSignalSpy fired(action, &QAction::triggered);
    // An earlier shortcut may have opened a window that took the focus, so the main window is
    // brought forward before each key.
    rig.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
    QTest::keySequence(QApplication::activeWindow(), keys);
    // Exactly one: none means the keys were not taken, or are claimed by two actions, since Qt
    // does not trigger an ambiguous shortcut.
    QVERIFY2(fired.count() == 1, c.keys.data());
    rig.Tick();
    // Checked on both sides: the bit the panel holds, which it could send later, and the one the
    // chip has received.
    QVERIFY2(!rig.panel->engine().RunBitSet(), c.keys.data());
    QCOMPARE(rig.ChipField("RUN"), 0u);
  }
  // The last of them, Ctrl+Q, closed the panel without a question: the motor stands.
  QVERIFY(!rig.window().isVisible());
  QVERIFY(qt::NoCommandStartsTheMotor());
}

void PanelDeskTest::theStopShortcutStopsARunningMotor() {
  Rig rig;
  QTest::mouseClick(rig.control<QPushButton>(control::kRunButton), Qt::LeftButton);
  rig.Tick();
  // Without a motor known to be running, the zero expected further down would prove nothing.
  QCOMPARE(rig.ChipField("RUN"), 1u);
  // From a child window too.
  rig.surface().ShowWindow(kSpeedControl);
  QWidget* page = rig.window().child(kSpeedControl);
  page->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(page));
  QTest::keySequence(page, QKeySequence(QStringLiteral("Ctrl+.")));
  // No tick comes between the key and this check, so the stop must go out at once and not wait for
  // the next polling cycle.
  QCOMPARE(rig.ChipField("RUN"), 0u);
  QVERIFY(rig.window().statusText().contains(QStringLiteral("stopped")));
}

// Each child window's STOP does what the main window's stop does: the run
// bit cleared and sent, and the same word in the status bar; with no board
// the same warning. No child window has a RUN.
void PanelDeskTest::everyChildWindowCarriesStopAndNeverRun() {
  Rig rig;
  auto* run = rig.control<QPushButton>(control::kRunButton);
  // Goes through the layout table, so a child window added there must carry a STOP too.
  for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
    const QString name = QString::number(table.dialog);
    rig.surface().ShowWindow(table.dialog);
    qt::ChildWindow* window = rig.window().child(table.dialog);
    QStringList stops;
    // Searches the common base class, so a RUN made as any other kind of button would be found as
    // well.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      QVERIFY2(button->text() != QStringLiteral("RUN"), qPrintable(name));
      if (button->text() == QStringLiteral("STOP") && button->isVisibleTo(window)) stops << button->text();
    }
    QCOMPARE(stops.size(), 1);
    QPushButton* stop = window->stopButton();
    // In a dialog such a button can answer the Enter key, and confirming a value in an edit field
    // would then stop the motor.
    QVERIFY(!stop->isDefault() && !stop->autoDefault());

    QTest::mouseClick(run, Qt::LeftButton);
    rig.Tick();
    QCOMPARE(rig.ChipField("RUN"), 1u);
    QTest::mouseClick(stop, Qt::LeftButton);
    // Read before any tick: the click itself must have sent the cleared bit.
    QVERIFY2(rig.ChipField("RUN") == 0u, qPrintable(name));
    QCOMPARE(rig.window().statusText(), QStringLiteral("Motor stopped (the run bit cleared and sent)"));
    QVERIFY(!rig.window().statusIsWarning());
    rig.Tick();
    // The main window's button shares the same state and turns back to RUN after the stop made
    // elsewhere.
    QCOMPARE(run->text(), QStringLiteral("RUN"));
    rig.surface().HideWindow(table.dialog);
  }
  // No board: the stop is not sent, and STOP says so as the menu's does.
  rig.port.Unplug();
  // The panel learns of the missing port in this cycle; the stop is then tried with the loss
  // already known.
  rig.Tick();
  rig.surface().ShowWindow(kSpeedControl);
  QTest::mouseClick(rig.window().child(kSpeedControl)->stopButton(), Qt::LeftButton);
  QVERIFY(rig.window().statusIsWarning());
  QVERIFY(rig.window().statusText().startsWith(QStringLiteral("The stop could not be sent")));
}

void PanelDeskTest::statusBarConfirmsAndWarns() {
  Rig rig;
  QTemporaryDir files;
  // The file script holds this variable by reference, so assigning a new path below redirects the
  // next dialog without a new script.
  std::string path = files.filePath(QStringLiteral("a.rst")).toStdString();
  rig.surface().setMessageScript([](int, std::string_view, std::string_view) {});
  rig.surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest&) { return std::optional(path); });
  QTest::mouseClick(rig.control<QPushButton>(control::kSaveButton), Qt::LeftButton);
  QCOMPARE(rig.window().statusText(), QStringLiteral("Saved to %1").arg(QString::fromStdString(path)));
  QVERIFY(!rig.window().statusIsWarning());
  // A later success replaces it, and says what it did.
  QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);
  QCOMPARE(rig.window().statusText(), QStringLiteral("Default settings loaded and sent to the chip"));
  // The folders do not exist, so the file cannot be created and the save must fail.
  path = files.filePath(QStringLiteral("no/such/folder/b.rst")).toStdString();
  QTest::mouseClick(rig.control<QPushButton>(control::kSaveButton), Qt::LeftButton);
  QVERIFY(rig.window().statusText().startsWith(QStringLiteral("Not saved")));
  QVERIFY(rig.window().statusIsWarning());

  // The chart's exports confirm what they wrote, or warn.
  rig.surface().ShowWindow(kDataAcquisition);
  // Gives the chart some polling cycles before it is exported.
  for (int i = 0; i < 3; ++i) rig.Tick();
  qt::ReadbackPanel& chart = *rig.window().readbackPanel();
  for (QPushButton* button : {chart.exportPngButton(), chart.exportCsvButton()}) {
    const bool png = button == chart.exportPngButton();
    path = files.filePath(png ? QStringLiteral("chart.png") : QStringLiteral("chart.csv")).toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    // A missing file has size 0 as well, so this one check covers both a file never written and an
    // empty one.
    QVERIFY(QFileInfo(QString::fromStdString(path)).size() > 0);
    QCOMPARE(rig.window().statusText(), QStringLiteral("Chart exported as %1 to %2")
                                            .arg(png ? QStringLiteral("PNG") : QStringLiteral("CSV"),
                                                 QString::fromStdString(path)));
    QVERIFY(!rig.window().statusIsWarning());
  }
  path = files.filePath(QStringLiteral("no/such/folder/chart.png")).toStdString();
  QTest::mouseClick(chart.exportPngButton(), Qt::LeftButton);
  QVERIFY(rig.window().statusText().startsWith(QStringLiteral("Chart not exported")));
  QVERIFY(rig.window().statusIsWarning());
}

// The status bar follows the link: never "Board connected and read" beside
// "Board Error!" or "No Cable!".
void PanelDeskTest::statusBarFollowsTheLink() {
  Rig rig;
  const auto linkShown = [&] { return QString::fromStdString(rig.surface().Text(control::kLinkState)); };
  rig.board.SetFaults({.silent = true});
  rig.Tick();
  QCOMPARE(linkShown(), QStringLiteral("Board Error!"));
  QVERIFY2(rig.window().statusText().startsWith(QStringLiteral("Board link: Board Error!")),
           qPrintable(rig.window().statusText()));
  QVERIFY(rig.window().statusIsWarning());
  rig.board.SetFaults({});
  rig.Tick();
  QCOMPARE(linkShown(), QStringLiteral("OKAY!"));
  QCOMPARE(rig.window().statusText(), QStringLiteral("Board connected and read"));
  QVERIFY(!rig.window().statusIsWarning());
  rig.port.Unplug();
  rig.Tick();
  QCOMPARE(linkShown(), QStringLiteral("No Cable!"));
  QVERIFY(rig.window().statusText().startsWith(QStringLiteral("Board link: No Cable!")));
  // Without a board the line in view says what to do, the panel's way; and
  // nothing moves on the link.
  QVERIFY2(rig.window().statusText().contains(QStringLiteral("Board > Other port")), qPrintable(rig.window().statusText()));
  QVERIFY(!rig.window().statusText().contains(QStringLiteral("--port")));
  QVERIFY(rig.window().statusIsWarning());
  QCOMPARE(QString::fromStdString(rig.surface().Text(control::kComIndicator)), QStringLiteral("Idle"));
  rig.Tick();
  QCOMPARE(QString::fromStdString(rig.surface().Text(control::kComIndicator)), QStringLiteral("Idle"));
}

// When the engine presents a readback as stale (its rules are the core
// tests'), its word and its value beside it are drawn grey and italic, still
// readable, and say so to a screen reader; fresh again, they are drawn as
// before. The value is the one the engine presents, in its unit.
void PanelDeskTest::staleReadbacksAreDrawnAsStale() {
  Rig rig;
  SteadyTime now = std::chrono::steady_clock::now();
  rig.panel->engine().setClock(PanelClock{[&now] { return now; }, [] { return std::chrono::system_clock::now(); }});
  QTest::mouseClick(rig.control<QPushButton>(control::kSingleCaptureButton), Qt::LeftButton);
  auto* speed = rig.control<QLabel>(control::CountOf(Readback::kSpeed));
  QLabel* value = rig.surface().readbackValue(control::CountOf(Readback::kSpeed));
  QVERIFY(value);
  const QColor fresh = speed->palette().color(QPalette::WindowText);
  QVERIFY(!speed->font().italic());
  QVERIFY(speed->toolTip().contains(QStringLiteral("Read 0.0 s ago")));
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    QLabel* shown = rig.surface().readbackValue(control::CountOf(q.id));
    QVERIFY(shown);
    const QString unit = QString::fromUtf8(q.unit.data(), static_cast<qsizetype>(q.unit.size()));
    QVERIFY2(shown->text().endsWith(QLatin1Char(' ') + unit), qPrintable(shown->text()));
    QVERIFY2(shown->toolTip().contains(shown->text()), qPrintable(shown->toolTip()));  // the value the tick read
    QVERIFY(!shown->font().italic());
  }
  for (int i = 0; i < 4; ++i) {
    now += std::chrono::milliseconds(333);
    rig.Tick();
  }
  QVERIFY(speed->font().italic());
  QVERIFY(value->font().italic());
  QVERIFY(speed->toolTip().contains(QStringLiteral("Stale")));
  QCOMPARE(speed->accessibleDescription(), QStringLiteral("stale"));
  QCOMPARE(value->accessibleDescription(), QStringLiteral("stale"));
  QVERIFY(speed->palette().color(QPalette::WindowText) != fresh);
  QVERIFY(Contrast(speed->palette().color(QPalette::WindowText), speed->palette().color(QPalette::Window)) >= 4.5);
  QTest::mouseClick(rig.control<QPushButton>(control::kSingleCaptureButton), Qt::LeftButton);
  QVERIFY(!speed->font().italic());
  QVERIFY(!value->font().italic());
  QCOMPARE(speed->palette().color(QPalette::WindowText), fresh);
  QVERIFY(speed->accessibleDescription().isEmpty());
}

// The title and the link fields' tool tip are drawn as the engine presents
// them, and follow the link.
void PanelDeskTest::theBoardIsNamedInTheTitleAndTheLinkFields() {
  Rig rig;
  const QString board = QStringLiteral("board 64C1 on %1").arg(QString::fromStdString(rig.link.portPath()));
  QCOMPARE(rig.window().windowTitle(), QStringLiteral("Q7215 Demo Board Serial Interface V3.2 \u2014 ") + board);
  for (const ControlId id : {control::kLinkState, control::kComIndicator})
    QVERIFY(rig.surface().control(id)->toolTip().startsWith(QStringLiteral("Board connected on ")));
  rig.port.Unplug();
  rig.Tick();
  QCOMPARE(rig.window().windowTitle(), QStringLiteral("Q7215 Demo Board Serial Interface V3.2"));
  for (const ControlId id : {control::kLinkState, control::kComIndicator})
    QVERIFY(rig.surface().control(id)->toolTip().endsWith(QStringLiteral("The panel keeps looking for the board.")));
  // A simulated board's note stays in the title as the board comes and goes.
  rig.window().setTitleNote(QStringLiteral("(simulated board)"));
  QCOMPARE(rig.window().windowTitle(), QStringLiteral("Q7215 Demo Board Serial Interface V3.2 (simulated board)"));
  rig.port.Replug();
  rig.Tick();
  QCOMPARE(rig.window().windowTitle(),
           QStringLiteral("Q7215 Demo Board Serial Interface V3.2 (simulated board) \u2014 ") + board);
}

void PanelDeskTest::undoActionFollowsTheLastBulkChange() {
  Rig rig;
  const qt::PanelCommand* undo = nullptr;
  // Found by its kind, so the test does not depend on its place in the table.
  for (const qt::PanelCommand& c : qt::PanelCommands())
    if (c.kind == qt::CommandKind::kUndo) undo = &c;
  QAction* action = rig.window().commandAction(*undo);
  QVERIFY(!action->isEnabled());
  QCOMPARE(action->text(), QStringLiteral("&Undo"));
  QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);
  QVERIFY(action->isEnabled());
  // The menu text names the change that would be undone, so it must follow each bulk change and
  // not only the enabled state.
  QCOMPARE(action->text(), QStringLiteral("&Undo Load Default"));
  action->trigger();
  // Undoing uses up the one change there was, so the action goes grey again.
  QVERIFY(!action->isEnabled());
  QVERIFY(rig.window().statusText().startsWith(QStringLiteral("Undid Load Default")));
}

void PanelDeskTest::linkLogWindowShowsTheLinkEvents() {
  Rig rig;
  rig.port.Unplug();
  // The tick between unplugging and replugging is needed: the loss is noticed only while polling,
  // and without it there would be no "lost" line.
  rig.Tick();
  rig.port.Replug();
  rig.Tick();
  rig.window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
  QTest::keySequence(&rig.window(), QKeySequence(QStringLiteral("Ctrl+L")));
  qt::LinkLogWindow* log = rig.window().linkLogWindow();
  QVERIFY(log->isVisible());
  const QStringList lines = log->text().split('\n');
  // One line for each event and no more: the opening when the Rig was built, the loss, and the
  // return, oldest first.
  QCOMPARE(lines.size(), 3);
  QVERIFY(lines[0].contains(QStringLiteral("opened")));
  QVERIFY(lines[1].contains(QStringLiteral("lost")));
  QVERIFY(lines[2].contains(QStringLiteral("reconnected")));
}

QTEST_MAIN(PanelDeskTest)
#include "test_desk_windows.moc"
