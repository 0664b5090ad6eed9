// What the panel remembers of the desk between runs: the child windows open
// at exit and where they were docked or floated, the main window's place and
// size, the folder of the settings files and the last few files saved or
// loaded (their keys: remembered_settings.h).
#pragma once

#include <QList>
#include <QRect>
#include <QPoint>
#include <QSize>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

namespace motavik::qt {

/// How many settings files the Recent list keeps.
inline constexpr int kRecentFilesKept = 6;

/// Where a child window open at exit was.
struct DockPlace {
  int dialog = 0;
  bool floating = false;
  /// Docked: beside the main controls (true) or below them, in which group
  /// of tabs (windows of one group share a place), and whether its tab was
  /// the one in front.
  bool beside = false;
  int group = 0;
  bool front = true;
  /// Floating: its frame's place and its size; docked: its size.
  QRect geometry;
  friend bool operator==(const DockPlace&, const DockPlace&) = default;
};

/// One line of the remembered desk per window ("137 below 0 front 0 0 760 420",
/// "133 floating 1200 500 480 420"), and back; lines that say nothing
/// readable are left out.
QStringList DockPlaceLines(const QList<DockPlace>& places);
QList<DockPlace> DockPlacesFrom(const QStringList& lines);

struct DeskState {
  QList<int> openWindows;  // dialog numbers of the child windows open at exit
  std::optional<QPoint> mainWindowPosition;
  std::optional<QSize> mainWindowSize;
  QList<struct DockPlace> docks;  // where the open child windows were, in the order they open again
  QString fileFolder;      // empty: none remembered
  QStringList recentFiles; // most recent first
};

DeskState ReadDesk(const QSettings& settings);
/// Writes the open windows and the main window's place (at exit).
void WriteWindows(QSettings& settings, const DeskState& desk);
/// Writes the folder and the recent files (after every Save or Load).
void WriteFiles(QSettings& settings, const DeskState& desk);

/// `recent` with `path` in front, each file once (the same file through
/// another spelling of its path too), at most kRecentFilesKept.
QStringList WithRecentFile(QStringList recent, const QString& path);

/// `recent` without `path` (nor another spelling of it).
QStringList WithoutRecentFile(QStringList recent, const QString& path);

/// What the Recent menu shows for each of `paths`: the file's name; where
/// two have the same name, each with as many of its last folders as tell it
/// from the others ("motor A/fan.rst", "motor B/fan.rst").
QStringList RecentMenuTexts(const QStringList& paths);

}  // namespace motavik::qt
