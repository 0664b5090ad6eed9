// What the panel remembers of the desk between runs: the child windows open
// at exit, the main window's place, the folder of the settings files and the
// last few files saved or loaded (their keys: remembered_settings.h). Child
// windows remember their own places (child_windows.h).
#pragma once

#include <QList>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

namespace motavik::qt {

/// How many settings files the Recent list keeps.
inline constexpr int kRecentFilesKept = 6;

struct DeskState {
  QList<int> openWindows;  // dialog numbers of the child windows open at exit
  std::optional<QPoint> mainWindowPosition;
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
