// Linked into every window test: the remembered settings go to the test's
// own folder, never the user's. On Linux and other XDG systems the folder
// is XDG_CONFIG_HOME, which CTest sets; Windows keeps QSettings in the
// registry unless told otherwise, so there they go to INI files in the
// folder MOTAVIK_TEST_SETTINGS names (CTest sets it to the same folder).
#include <QCoreApplication>
#include <QSettings>

namespace {

void KeepSettingsInTheTestsFolder() {
#ifdef Q_OS_WIN
  const QString folder = qEnvironmentVariable("MOTAVIK_TEST_SETTINGS");
  if (folder.isEmpty()) qFatal("MOTAVIK_TEST_SETTINGS is not set: the test would use this user's registry");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
#endif
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(KeepSettingsInTheTestsFolder)
