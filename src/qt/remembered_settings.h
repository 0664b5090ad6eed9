// Everything the panel remembers between runs (QSettings), each declared once
// here with its key, its type and what it reads as before it was ever
// written. The desk, the child windows, the live chart, the recorder, the
// window of a recording and the Board menu read and write these and name no
// key of their own.
//
// A value that is absent, or stored in a form its type cannot take, reads as
// the setting's default.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <string_view>
#include <type_traits>

#include "readbacks/readbacks.h"

namespace motavik::qt::remembered {

/// One remembered setting: its key, its type T and its default.
template <typename T>
struct Setting {
  QString key;
  T fallback{};

  T read(const QSettings& settings, const T& otherwise) const;
  T read(const QSettings& settings) const { return read(settings, fallback); }
  T read() const { return read(QSettings()); }
  void write(QSettings& settings, const T& value) const;
  void write(const T& value) const {
    QSettings settings;
    write(settings, value);
  }
};

// ---- The desk ---------------------------------------------------------------

/// The dialog numbers of the child windows open at exit.
inline const Setting<QList<int>> kOpenWindows{QStringLiteral("desk/openWindows")};
/// Where the main window was at exit; none before the first exit.
inline const Setting<std::optional<QPoint>> kMainWindowPosition{QStringLiteral("desk/mainWindowPosition")};
/// The folder of the settings files saved and loaded; empty: none yet.
inline const Setting<QString> kFileFolder{QStringLiteral("desk/fileFolder")};
/// The settings files saved or loaded last, most recent first.
inline const Setting<QStringList> kRecentFiles{QStringLiteral("desk/recentFiles")};
/// The folder of the presets; empty: the "presets" folder of the panel's
/// own data.
inline const Setting<QString> kPresetFolder{QStringLiteral("desk/presetFolder")};

/// The main window's size at exit (without its frame); none before the
/// first exit, or none that is a size.
inline const Setting<std::optional<QSize>> kMainWindowSize{QStringLiteral("desk/mainWindowSize")};
/// Where each child window open at exit was: docked (in which area, in
/// which group of tabs, in front or not, how large) or floating (where, how
/// large), one line each (desk_settings.h); empty before.
inline const Setting<QStringList> kDockLayout{QStringLiteral("desk/docks")};

// ---- The live chart -----------------------------------------------------------

/// The time span the live chart shows, in seconds.
inline const Setting<int> kChartWindowSeconds{QStringLiteral("plot/windowSeconds"), 60};

/// Whether the live chart draws the line of `q`; at first as its row says.
inline Setting<bool> ChartLineShown(const ReadbackQuantity& q) {
  return {QStringLiteral("plot/shown/%1").arg(QString::fromUtf8(q.csvColumn.data(), static_cast<qsizetype>(q.csvColumn.size()))),
          q.shownAtStart};
}

/// The folder the chart was last exported to; empty: none yet.
inline const Setting<QString> kChartExportFolder{QStringLiteral("plot/exportFolder")};

// ---- Recordings ----------------------------------------------------------------

/// The folder of the last recording made; empty: none yet.
inline const Setting<QString> kRecorderFolder{QStringLiteral("recorder/folder")};
/// The folder of the last recording opened. Before any was opened, the
/// folder of the last one made: read it with RecordingFolder.
inline const Setting<QString> kRecordingFolder{QStringLiteral("recording/folder")};

inline QString RecordingFolder(const QSettings& settings) {
  return kRecordingFolder.read(settings, kRecorderFolder.read(settings));
}

// ---- The board -------------------------------------------------------------------

/// The serial port chosen in the Board menu; empty: found automatically.
inline const Setting<QString> kBoardPort{QStringLiteral("board/port")};

// ---- How each type is stored -------------------------------------------------------

template <typename T>
T Setting<T>::read(const QSettings& settings, const T& otherwise) const {
  const QVariant v = settings.value(key);
  if (!v.isValid()) return otherwise;
  if constexpr (std::is_same_v<T, QList<int>>) {
    QList<int> numbers;
    for (const QVariant& item : v.toList()) {
      bool ok = false;
      const int n = item.toInt(&ok);
      if (ok) numbers << n;
    }
    return numbers;
  } else if constexpr (std::is_same_v<T, std::optional<QPoint>>) {
    if (!v.canConvert<QPoint>()) return otherwise;
    return v.toPoint();
  } else if constexpr (std::is_same_v<T, std::optional<QSize>>) {
    if (v.metaType() != QMetaType::fromType<QSize>()) return otherwise;
    const QSize size = v.toSize();
    return size.width() > 0 && size.height() > 0 ? std::optional<QSize>(size) : otherwise;
  } else if constexpr (std::is_same_v<T, int>) {
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : otherwise;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v.canConvert<bool>() ? v.toBool() : otherwise;
  } else if constexpr (std::is_same_v<T, QString>) {
    return v.toString();

  } else {
    static_assert(std::is_same_v<T, QStringList>, "a remembered setting of a type without a storage rule");
    return v.toStringList();
  }
}

template <typename T>
void Setting<T>::write(QSettings& settings, const T& value) const {
  if constexpr (std::is_same_v<T, QList<int>>) {
    // A plain list of numbers, as an INI file writes it readably: "133, 137".
    QVariantList list;
    for (const int n : value) list << n;
    settings.setValue(key, list);
  } else if constexpr (std::is_same_v<T, std::optional<QPoint>> || std::is_same_v<T, std::optional<QSize>>) {
    if (value) {
      settings.setValue(key, *value);
    } else {
      settings.remove(key);
    }
  } else {
    settings.setValue(key, value);
  }
}

}  // namespace motavik::qt::remembered
