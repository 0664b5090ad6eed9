// Look shared by every window of the panel.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QIcon>

namespace motavik::qt {

/// A caption bar with a close box; no minimise or maximise box.
inline constexpr Qt::WindowFlags kMainWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint;
inline constexpr Qt::WindowFlags kChildWindowFlags = kMainWindowFlags;

/// The panel's font: Arial 10 pt, which every Windows has. Where it is
/// missing, a sans-serif face of the same measure if there is one
/// (Liberation Sans), else DejaVu Sans: what Linux's font configuration
/// gives for Arial, named so that a system which matches names only (wine's
/// Windows, without Arial) does not fall back to a serif face.
inline QFont PanelFont() {
  QFont font(QStringLiteral("Arial"), 10);
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  return font;
}

/// The system's fixed-pitch font at `pointSize`; where its face is missing
/// (wine's Windows has no Courier New), DejaVu Sans Mono rather than
/// whatever face a name-only match finds.
inline QFont PanelFixedFont(qreal pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({font.family(), QStringLiteral("DejaVu Sans Mono")});
  font.setPointSizeF(pointSize);
  return font;
}

/// `font` with sans-serif faces behind its own: the system's face where it
/// is installed, else Tahoma, else DejaVu Sans, rather than whatever face a
/// system that matches names only finds (wine's Windows may lack the face of
/// its own message font). For the application's font, which menus, message
/// boxes and the controls' first measures use.
inline QFont WithSansFallback(QFont font) {
  font.setFamilies({font.family(), QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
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
