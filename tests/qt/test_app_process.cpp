// The installed program as a user starts it: motavik2 --simulate runs its
// own simulated board on a pseudo-terminal, stays up, finds the board through
// its device list and talks to it over the real serial port code.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// Generous bounds for a slow, shared machine; they only end a hung run.
constexpr int kStartTimeoutMs = 30000;
constexpr int kFinishTimeoutMs = 60000;
constexpr int kRunForMs = 3000;

QString ProgramPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/motavik2");
}

/// Starts the panel with `arguments`, offscreen.
void StartPanel(QProcess& app, const QStringList& arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  app.setProcessEnvironment(env);
  app.start(ProgramPath(), arguments);
}

}  // namespace

class AppProcessTest : public QObject {
  Q_OBJECT

 private slots:
  void simulatedBoardRunsAndConnects();
  void conflictingOptionsAreRefused();
};

void AppProcessTest::simulatedBoardRunsAndConnects() {
  QVERIFY2(QFileInfo::exists(ProgramPath()), "build the motavik2 target first");
  QProcess app;
  StartPanel(app, {QStringLiteral("--simulate"), QStringLiteral("--show"), QStringLiteral("133,137"),
                   QStringLiteral("--exit-after-ms"), QString::number(kRunForMs)});
  QVERIFY(app.waitForStarted(kStartTimeoutMs));
  QVERIFY2(app.waitForFinished(kFinishTimeoutMs), "the panel did not close by itself");
  const QString out = QString::fromUtf8(app.readAllStandardOutput());
  const QString err = QString::fromUtf8(app.readAllStandardError());
  QVERIFY2(app.exitStatus() == QProcess::NormalExit, qPrintable(err));
  QCOMPARE(app.exitCode(), 0);
  QVERIFY2(out.contains(QStringLiteral("link-state: OKAY!")), qPrintable(out + err));
  QVERIFY2(out.contains(QStringLiteral("port-open: yes")), qPrintable(out + err));
}

void AppProcessTest::conflictingOptionsAreRefused() {
  QVERIFY2(QFileInfo::exists(ProgramPath()), "build the motavik2 target first");
  QProcess app;
  StartPanel(app, {QStringLiteral("--simulate"), QStringLiteral("--port"), QStringLiteral("/dev/null")});
  QVERIFY(app.waitForFinished(kFinishTimeoutMs));
  QCOMPARE(app.exitCode(), 2);
  QVERIFY(app.readAllStandardError().contains("exclude each other"));
}

QTEST_GUILESS_MAIN(AppProcessTest)
#include "test_app_process.moc"
