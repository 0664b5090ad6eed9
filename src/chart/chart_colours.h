// The colours of the chart's lines on the window's background, light or
// dark: each line keeps the hue of its colour in the readback table (a
// palette chosen to stay distinct for colour-blind readers) and is darkened
// or lightened just enough to stand out from the background.
//
// Colours are 0xRRGGBB in sRGB.
#pragma once

#include <array>
#include <cstdint>

namespace motavik {

/// The least contrast of a line with the background: that of a graphical
/// object that must be seen (3:1).
inline constexpr double kLeastLineContrast = 3.0;

/// The contrast ratio of two colours, 1 to 21 (WCAG).
double ContrastRatio(std::uint32_t a, std::uint32_t b);

/// `colour`, moved towards black on a light background or towards white on
/// a dark one until it has `least` contrast with `background`; unchanged
/// when it has already.
std::uint32_t LineColourOn(std::uint32_t colour, std::uint32_t background, double least = kLeastLineContrast);

/// The kinds of colour vision a palette is checked for.
enum class ColourVision { kNormal, kProtanopia, kDeuteranopia, kTritanopia };
inline constexpr std::array<ColourVision, 4> kColourVisions = {
    ColourVision::kNormal, ColourVision::kProtanopia, ColourVision::kDeuteranopia, ColourVision::kTritanopia};

/// How `colour` looks to a reader with `vision` (Machado, Oliveira and
/// Fernandes, 2009, full severity).
std::uint32_t AsSeenWith(std::uint32_t colour, ColourVision vision);

/// How far apart two colours look: CIE 1976 delta E in L*a*b*.
double ColourDistance(std::uint32_t a, std::uint32_t b);

}  // namespace motavik
