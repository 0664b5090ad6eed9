// Text colours that read on the background they are drawn on. The panel
// names a colour for each coloured text (red for a fault, green for a good
// state, grey for unknown, black for plain); these are picked for a light
// window. Under another palette (a dark theme, a high-contrast one) the same
// hue is made lighter or darker until it reads at the contrast asked for
// against the background it stands on.
#pragma once

#include <QColor>
#include <QImage>

namespace motavik::qt {

/// The least contrast ratio of a text to its background (the one ordinary
/// text needs by the accessibility guidelines).
inline constexpr double kReadableContrast = 4.5;
/// The ratio colours are chosen for: a margin over kReadableContrast, since
/// the strokes of a 10-point text are drawn partly blended with the
/// background and read a little fainter than their colour.
inline constexpr double kChosenContrast = 5.0;

/// The relative luminance of a colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);

/// The contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

/// `wanted` itself when it reads at `minimum` or better on `background`;
/// otherwise the colour of the same hue and saturation nearest to it in
/// lightness that does, made darker on a light background and lighter on a
/// dark one; black or white when no lightness of that hue would do.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum = kChosenContrast);

/// The colour most pixels of `image` have: what a widget drawn into it
/// stands on.
QColor MostCommonColour(const QImage& image);

}  // namespace motavik::qt
