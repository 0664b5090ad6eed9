// File > Open Recording...: a recording read back in a chart of its own, the
// panel's own recording as the command line's, with zoom, cursor and export;
// a file that is not one says which line is wrong.
#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fstream>

#include "qt/own_settings.h"
#include "qt/chart_canvas.h"
#include "qt/chart_checks.h"
#include "qt/main_window.h"
#include "qt/panel_commands.h"
#include "qt/readback_panel.h"
#include "qt/readback_plot.h"
#include "qt/readback_recorder.h"
#include "qt/recording_window.h"
#include "qt/sim_panel_rig.h"
#include "readbacks/readback_record.h"

using namespace motavik;
using namespace std::chrono;

namespace {

struct Rig : testing::SimPanelRig {
  QStringList messages;
  std::optional<std::string> chosen;
  FileDialogRequest asked;
  Rig() {
    Tick();
    surface().setMessageScript([this](int, std::string_view text, std::string_view) {
      messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    });
    surface().setFileScript([this](qt::FileDialogKind, const FileDialogRequest& request) {
      asked = request;
      return chosen;
    });
  }
  /// File > Open Recording... with `path` chosen.
  void OpenRecording(const QString& path) {
    chosen = path.toStdString();
    for (const qt::PanelCommand& command : qt::PanelCommands()) {
      if (command.kind == qt::CommandKind::kOpenRecording) window().commandAction(command)->trigger();
    }
    // Read on a thread of its own: shown once read.
    QTRY_VERIFY_WITH_TIMEOUT(!window().recordingWindow().reading(), 20000);
  }
  qt::ReadbackPanel& shown() { return *window().recordingWindow().panel(); }
};

// Binary keeps each "\n" a single byte on every platform; the temporary stream closes at the end
// of the statement, so the file is complete before anything opens it.
void Write(const QString& path, const std::string& text) { std::ofstream(path.toStdString(), std::ios::binary) << text; }

std::string Recording(int rows) {
  std::string text = ReadbackCsvHeader() + "\n";
  ReadbackRecord r;
  r.time = system_clock::time_point{seconds{1797426307}};
  for (int i = 0; i < rows; ++i) {
    // Advanced before the row is written: the first row lies 333 ms after the start time.
    r.time += milliseconds{333};
    r.values[Readback::kSpeed] = 3000 + i % 7;
    r.values[Readback::kVoltage] = 12.0;
    text += ReadbackCsvRow(r) + "\n";
  }
  return text;
}

}  // namespace

class RecordingWindowTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  // Qt Test calls this before each test and each data row, so a folder remembered by one does not
  // become the start folder of the next.
  void init() { motavik::testing::OwnSettings::Clear(); }

  // Recorded by the panel, opened again: every acquisition, shown whole,
  // zoomed and exported like the live chart.
  void thePanelsOwnRecordingOpensWhole() {
    Rig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    system_clock::time_point now{seconds{1797426307}};
    // Only the wall clock is scripted; `now` is captured by reference, so each step of the loop
    // below reaches the recorder.
    rig.panel->engine().setClock(PanelClock{[] { return std::chrono::steady_clock::now(); }, [&now] { return now; }});
    rig.surface().ShowWindow(kDataAcquisition);
    QVERIFY(rig.window().readbackPanel()->recorder()->start(path));
    for (int i = 0; i < 40; ++i) {
      now += milliseconds{333};
      rig.Tick();
    }
    rig.window().readbackPanel()->recorder()->stop();

    rig.OpenRecording(path);
    QVERIFY(rig.messages.isEmpty());
    // No recording has been opened since the settings were cleared, so the dialog falls back to
    // the folder the recorder last used.
    QCOMPARE(QString::fromStdString(rig.asked.startFolder), dir.path());  // where the recordings are
    qt::RecordingWindow& window = rig.window().recordingWindow();
    QVERIFY(window.isVisible());
    QVERIFY(window.windowTitle().endsWith(QStringLiteral("run.csv")));
    qt::ReadbackPlot& plot = *rig.shown().plot();
    QCOMPARE(plot.chart().records().size(), std::size_t{40});
    QCOMPARE(rig.shown().recordingLabel()->text(), QStringLiteral("run.csv: 40 acquisitions"));
    QVERIFY(!rig.shown().recorder());
    QVERIFY(plot.isFollowing());  // the whole recording

    // Zoomed to its first half, its export holds those rows, as recorded.
    const std::optional<TimeSpan> whole = plot.visibleSpan();
    // Half the span, held at its start: 40 rows cover 39 x 333 ms, about 13 s, so some 20 rows
    // remain.
    plot.zoomTime(0.5, whole->from);
    const QString part = dir.filePath(QStringLiteral("part.csv"));
    QString error;
    QVERIFY2(plot.exportCsv(part, &error), qPrintable(error));
    QFile recorded(path);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts);
    QFile exported(part);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QStringList partLines = QString::fromUtf8(exported.readAll()).split('\n', Qt::SkipEmptyParts);
    // About 20 rows and the header make 21 lines; the bounds leave room for where the edge of the
    // view falls.
    QVERIFY(partLines.size() > 15 && partLines.size() < 25);
    // Compared as text from the header on, so a value formatted differently on export would fail.
    QCOMPARE(partLines, lines.mid(0, partLines.size()));
    QVERIFY(plot.pictureTitle().startsWith(QStringLiteral("Recording run.csv, ")));
    QVERIFY(!plot.picture().isNull());
    plot.setCursorTime(whole->from + 1);
    QVERIFY(plot.cursorText().contains(QStringLiteral("Speed: ")));
  }

  void aCutRecordingShowsWhatCameBeforeAndSaysSo() {
    Rig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.csv"));
    const std::string whole = Recording(30);
    Write(path, whole.substr(0, whole.size() - 25));
    rig.OpenRecording(path);
    QVERIFY(rig.messages.isEmpty());
    QCOMPARE(rig.shown().plot()->chart().records().size(), std::size_t{29});
    QCOMPARE(rig.shown().recordingLabel()->text(),
             QStringLiteral("cut.csv: 29 acquisitions; line 31: cut short, left out (the recording ends there)"));
  }

  void aFileThatIsNoRecordingSaysWhichLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("settings file") << QByteArray("The part number is: Q7215 \r\n")
                                   << QStringLiteral("line 1: not a recording of the Q7215 readbacks");
    std::string bad = Recording(10);
    bad.insert(bad.find('\n', bad.find('\n', bad.find('\n') + 1) + 1) + 1, "not,a,row\n");
    QTest::newRow("malformed row") << QByteArray::fromStdString(bad)
                                   << QStringLiteral("line 4: 3 cells, a row of a recording has 21");
  }

  void aFileThatIsNoRecordingSaysWhichLine() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    Rig rig;
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.csv"));
    Write(good, Recording(12));
    // A good recording comes first, so that there is something for the refused file to leave in
    // place.
    rig.OpenRecording(good);
    const QString path = dir.filePath(QStringLiteral("other.csv"));
    Write(path, text.toStdString());
    rig.OpenRecording(path);
    // Exactly one: the good file raised no message, the other a single one.
    QCOMPARE(rig.messages.size(), 1);
    QVERIFY2(rig.messages.front().startsWith(QStringLiteral("Cannot show the recording %1: %2").arg(path, reason)),
             qPrintable(rig.messages.front()));
    // What was shown stays.
    QCOMPARE(rig.shown().plot()->chart().records().size(), std::size_t{12});
    QVERIFY(rig.window().recordingWindow().windowTitle().endsWith(QStringLiteral("good.csv")));
  }

  // Closing the window gives the recording's memory back: nothing of it is
  // kept, and the window can open another.
  void closingTheWindowDropsTheRecording() {
    Rig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    Write(path, Recording(600));
    rig.OpenRecording(path);
    QCOMPARE(rig.shown().plot()->chart().records().size(), std::size_t{600});
    rig.window().recordingWindow().close();
    QVERIFY(rig.shown().plot()->chart().records().empty());
    QVERIFY(rig.shown().recordingLabel()->text().isEmpty());
    rig.OpenRecording(path);
    QCOMPARE(rig.shown().plot()->chart().records().size(), std::size_t{600});
  }

  // A recording being read while the window closes is given up.
  void aReadUnderWayIsGivenUpWhenTheWindowCloses() {
    Rig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.csv"));
    Write(path, Recording(200000));
    qt::RecordingWindow& window = rig.window().recordingWindow();
    window.openInBackground(path);
    window.close();
    QVERIFY(!window.reading());
    QCoreApplication::processEvents();
    QVERIFY(rig.shown().plot()->chart().records().empty());
  }

  // A ten-minute recording with every line: each label whole.
  void aLongRecordingWithEveryLineReadsWhole() {
    Rig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.csv"));
    // 1800 rows at 333 ms make 599.4 s, just under ten minutes.
    Write(path, Recording(1800));
    rig.OpenRecording(path);
    qt::ReadbackPlot& plot = *rig.shown().plot();
    for (const ReadbackQuantity& q : ReadbackQuantities()) plot.setQuantityShown(q.id, true);
    // Lets pending layout and paint events run before the labels are examined.
    QCoreApplication::processEvents();
    const QStringList problems = testing::UnreadableLabels(*plot.canvas());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
  }
};

// The windows need a full QApplication, which this macro creates; the moc include follows because
// the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(RecordingWindowTest)
#include "test_recording_window.moc"
