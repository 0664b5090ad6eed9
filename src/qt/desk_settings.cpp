/*
 * Loads and stores the desk through the remembered settings keys, and maintains the recent files
 * list and its menu texts. The two writers are separate, so saving the file list does not touch
 * the window state. List functions take a copy and return the changed list; storing it is left to
 * the caller.
 */
#include "qt/desk_settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "qt/remembered_settings.h"

namespace motavik::qt {
namespace {

// The canonical path resolves links and "..", but is empty for a file that does not exist; the
// absolute path then stands in, so a deleted file can still be matched.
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
  // Without a position the one stored earlier stays.
  if (desk.mainWindowPosition) remembered::kMainWindowPosition.write(settings, desk.mainWindowPosition);
}

void WriteFiles(QSettings& settings, const DeskState& desk) {
  remembered::kFileFolder.write(settings, desk.fileFolder);
  remembered::kRecentFiles.write(settings, desk.recentFiles);
}

QStringList WithRecentFile(QStringList recent, const QString& path) {
  // Removing first moves a known file to the front instead of listing it twice; a seventh file
  // pushes out the last.
  recent = WithoutRecentFile(std::move(recent), path);
  recent.prepend(QFileInfo(path).absoluteFilePath());
  return recent.mid(0, kRecentFilesKept);
}

QStringList WithoutRecentFile(QStringList recent, const QString& path) {
  const QString key = SameFileKey(path);
  recent.erase(std::remove_if(recent.begin(), recent.end(),
                              [&key](const QString& p) { return SameFileKey(p) == key; }),
               recent.end());
  return recent;
}

QStringList RecentMenuTexts(const QStringList& paths) {
  // Each path as its parts, the file's name last.
  QList<QStringList> parts;
  for (const QString& path : paths) parts << QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const auto tail = [&parts](qsizetype i, qsizetype depth) {
    const QStringList& p = parts[i];
    return p.mid(std::max<qsizetype>(0, p.size() - depth)).join(QLatin1Char('/'));
  };
  QStringList texts;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    // One part more until no other path with the same name ends alike.
    qsizetype depth = 1;
    // For "/a/x/fan.rst" and "/b/x/fan.rst", depths 1 and 2 clash and depth 3 gives "a/x/fan.rst".
    // The bound on depth ends the loop for identical paths.
    for (bool clash = true; clash && depth < parts[i].size();) {
      clash = false;
      for (qsizetype j = 0; j < parts.size() && !clash; ++j)
        clash = j != i && tail(j, 1) == tail(i, 1) && tail(j, depth) == tail(i, depth);
      if (clash) ++depth;
    }
    texts << QDir::toNativeSeparators(tail(i, depth));
  }
  return texts;
}

}  // namespace motavik::qt
