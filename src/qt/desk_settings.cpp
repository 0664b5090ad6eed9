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
  desk.mainWindowSize = remembered::kMainWindowSize.read(settings);
  desk.docks = DockPlacesFrom(remembered::kDockLayout.read(settings));
  desk.fileFolder = remembered::kFileFolder.read(settings);
  desk.recentFiles = remembered::kRecentFiles.read(settings).mid(0, kRecentFilesKept);
  return desk;
}

void WriteWindows(QSettings& settings, const DeskState& desk) {
  remembered::kOpenWindows.write(settings, desk.openWindows);
  if (desk.mainWindowPosition) remembered::kMainWindowPosition.write(settings, desk.mainWindowPosition);
  if (desk.mainWindowSize) remembered::kMainWindowSize.write(settings, desk.mainWindowSize);
  remembered::kDockLayout.write(settings, DockPlaceLines(desk.docks));
}

void WriteFiles(QSettings& settings, const DeskState& desk) {
  remembered::kFileFolder.write(settings, desk.fileFolder);
  remembered::kRecentFiles.write(settings, desk.recentFiles);
}

QStringList DockPlaceLines(const QList<DockPlace>& places) {
  QStringList lines;
  for (const DockPlace& p : places) {
    QStringList words{QString::number(p.dialog)};
    if (p.floating) {
      words << QStringLiteral("floating");
    } else {
      words << (p.beside ? QStringLiteral("beside") : QStringLiteral("below")) << QString::number(p.group)
            << (p.front ? QStringLiteral("front") : QStringLiteral("behind"));
    }
    const QRect& g = p.geometry;
    words << QString::number(g.x()) << QString::number(g.y()) << QString::number(g.width())
          << QString::number(g.height());
    lines << words.join(QLatin1Char(' '));
  }
  return lines;
}

QList<DockPlace> DockPlacesFrom(const QStringList& lines) {
  QList<DockPlace> places;
  for (const QString& line : lines) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) continue;
    DockPlace p;
    bool ok = true;
    const auto number = [&ok](const QString& word) {
      bool read = false;
      const int n = word.toInt(&read);
      ok = ok && read;
      return n;
    };
    p.dialog = number(words[0]);
    qsizetype at = 2;
    p.floating = words[1] == QStringLiteral("floating");
    if (!p.floating) {
      if ((words[1] != QStringLiteral("beside") && words[1] != QStringLiteral("below")) || words.size() != 8) continue;
      p.beside = words[1] == QStringLiteral("beside");
      p.group = number(words[2]);
      if (words[3] != QStringLiteral("front") && words[3] != QStringLiteral("behind")) continue;
      p.front = words[3] == QStringLiteral("front");
      at = 4;
    } else if (words.size() != 6) {
      continue;
    }
    p.geometry = QRect(number(words[at]), number(words[at + 1]), number(words[at + 2]), number(words[at + 3]));
    if (ok && p.geometry.width() > 0 && p.geometry.height() > 0) places << p;
  }
  return places;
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
