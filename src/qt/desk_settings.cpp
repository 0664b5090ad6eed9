#include "qt/desk_settings.h"

#include <QFileInfo>

#include "qt/remembered_settings.h"

namespace motavik::qt {
namespace {

QString SameFileKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

DeskState ReadDesk(const QSettings& settings) {
  DeskState desk;
  desk.openWindows = remembered::kOpenWindows.read(settings);
  desk.mainWindowPosition = remembered::kMainWindowPosition.read(settings);
  desk.fileFolder = remembered::kFileFolder.read(settings);
  desk.recentFiles = remembered::kRecentFiles.read(settings).mid(0, kRecentFilesKept);
  return desk;
}

void WriteWindows(QSettings& settings, const DeskState& desk) {
  remembered::kOpenWindows.write(settings, desk.openWindows);
  if (desk.mainWindowPosition) remembered::kMainWindowPosition.write(settings, desk.mainWindowPosition);
}

void WriteFiles(QSettings& settings, const DeskState& desk) {
  remembered::kFileFolder.write(settings, desk.fileFolder);
  remembered::kRecentFiles.write(settings, desk.recentFiles);
}

QStringList WithRecentFile(QStringList recent, const QString& path) {
  const QString key = SameFileKey(path);
  recent.erase(std::remove_if(recent.begin(), recent.end(),
                              [&key](const QString& p) { return SameFileKey(p) == key; }),
               recent.end());
  recent.prepend(QFileInfo(path).absoluteFilePath());
  return recent.mid(0, kRecentFilesKept);
}

}  // namespace motavik::qt
