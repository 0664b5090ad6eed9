// Linked into every window test: the remembered settings go to INI files in
// the test's own folder, which MOTAVIK_TEST_SETTINGS names (CTest sets it),
// never to the user's: on Windows the user's are in the registry, elsewhere
// in the user's configuration folder.
#include <QCoreApplication>
#include <QSettings>

namespace {

void KeepSettingsInTheTestsFolder() {
  const QString folder = qEnvironmentVariable("MOTAVIK_TEST_SETTINGS");
  if (folder.isEmpty()) qFatal("MOTAVIK_TEST_SETTINGS is not set: the test would use this user's settings");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(KeepSettingsInTheTestsFolder)
