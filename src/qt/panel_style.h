// Look shared by every window of the panel.
#pragma once

#include <QFont>
#include <QIcon>

namespace motavik::qt {

/// A caption bar with a close box; no minimise or maximise box.
inline constexpr Qt::WindowFlags kMainWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;
inline constexpr Qt::WindowFlags kChildWindowFlags = kMainWindowFlags;

/// The panel's font: Arial 10 pt, or the closest sans-serif face installed.
inline QFont PanelFont() {
  QFont font(QStringLiteral("Arial"), 10);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

/// The application icon in every size it is drawn at.
inline QIcon PanelIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/motavik2/icon-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace motavik::qt
