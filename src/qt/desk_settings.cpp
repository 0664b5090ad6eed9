#include "qt/desk_settings.h"

#include <QFileInfo>
#include <QVariant>

namespace motavik::qt {
namespace {

const QString kOpenWindowsKey = QStringLiteral("desk/openWindows");
const QString kMainPositionKey = QStringLiteral("desk/mainWindowPosition");
const QString kFileFolderKey = QStringLiteral("desk/fileFolder");
const QString kRecentFilesKey = QStringLiteral("desk/recentFiles");

QString SameFileKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

DeskState ReadDesk(const QSettings& settings) {
  DeskState desk;
  for (const QVariant& v : settings.value(kOpenWindowsKey).toList()) {
    bool ok = false;
    const int dialog = v.toInt(&ok);
    if (ok) desk.openWindows << dialog;
  }
  const QVariant position = settings.value(kMainPositionKey);
  if (position.isValid()) desk.mainWindowPosition = position.toPoint();
  desk.fileFolder = settings.value(kFileFolderKey).toString();
  desk.recentFiles = settings.value(kRecentFilesKey).toStringList().mid(0, kRecentFilesKept);
  return desk;
}

void WriteWindows(QSettings& settings, const DeskState& desk) {
  QVariantList open;
  for (const int dialog : desk.openWindows) open << dialog;
  settings.setValue(kOpenWindowsKey, open);
  if (desk.mainWindowPosition) settings.setValue(kMainPositionKey, *desk.mainWindowPosition);
}

void WriteFiles(QSettings& settings, const DeskState& desk) {
  settings.setValue(kFileFolderKey, desk.fileFolder);
  settings.setValue(kRecentFilesKey, desk.recentFiles);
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
