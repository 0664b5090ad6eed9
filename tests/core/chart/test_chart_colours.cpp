// The chart's line colours on light and dark backgrounds: each stands out
// from the background, and the lines stay apart for readers with each kind
// of colour vision, most of all the lines that share a strip.
#include <gtest/gtest.h>

#include "chart/chart_colours.h"
#include "chart/readback_chart.h"
#include "readbacks/readbacks.h"

using namespace motavik;

namespace {

/// White, the window grey of light themes, and dark themes' bases.
constexpr std::uint32_t kBackgrounds[] = {0xFFFFFF, 0xF0F0F0, 0xEFEBE7, 0x353535, 0x2B2B2B, 0x1E1E1E, 0x000000};
/// Any two lines, as seen by any reader, on any background: apart (CIE
/// delta E; 2.3 is the least difference seen side by side). Lines of
/// different strips are told apart by their strips' titles as well.
constexpr double kLeastApart = 6.0;
/// Two lines of one strip: far apart.
constexpr double kLeastApartInAStrip = 40.0;

const char* Name(ColourVision v) {
  switch (v) {
    case ColourVision::kNormal: return "normal";
    case ColourVision::kProtanopia: return "protanopia";
    case ColourVision::kDeuteranopia: return "deuteranopia";
    case ColourVision::kTritanopia: return "tritanopia";
  }
  return "";
}

TEST(ChartColours, ContrastRatioAsWcagDefinesIt) {
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
  EXPECT_EQ(ContrastRatio(0x123456, 0x123456), 1.0);
}

TEST(ChartColours, EveryLineStandsOutOnEveryBackground) {
  for (const std::uint32_t background : kBackgrounds) {
    for (const ReadbackQuantity& q : ReadbackQuantities()) {
      const std::uint32_t line = LineColourOn(q.colour, background);
      EXPECT_GE(ContrastRatio(line, background), kLeastLineContrast) << q.name << " on " << std::hex << background;
      if (ContrastRatio(q.colour, background) >= kLeastLineContrast) {
        EXPECT_EQ(line, q.colour);
      }
    }
  }
}

TEST(ChartColours, LinesStayApartForEveryColourVision) {
  ReadbackChart everyLine;
  for (const ReadbackQuantity& q : ReadbackQuantities()) everyLine.SetShown(q.id, true);
  const std::vector<ChartStrip> strips = everyLine.Strips();
  const auto sameStrip = [&strips](Readback a, Readback b) {
    for (const ChartStrip& s : strips) {
      if (std::find(s.ids.begin(), s.ids.end(), a) != s.ids.end()) {
        return std::find(s.ids.begin(), s.ids.end(), b) != s.ids.end();
      }
    }
    return false;
  };
  const auto& quantities = ReadbackQuantities();
  for (const std::uint32_t background : kBackgrounds) {
    for (const ColourVision vision : kColourVisions) {
      for (std::size_t i = 0; i < quantities.size(); ++i) {
        for (std::size_t j = i + 1; j < quantities.size(); ++j) {
          const std::uint32_t a = AsSeenWith(LineColourOn(quantities[i].colour, background), vision);
          const std::uint32_t b = AsSeenWith(LineColourOn(quantities[j].colour, background), vision);
          const double least = sameStrip(quantities[i].id, quantities[j].id) ? kLeastApartInAStrip : kLeastApart;
          EXPECT_GE(ColourDistance(a, b), least) << quantities[i].name << " and " << quantities[j].name << ", "
                                                 << Name(vision) << ", on " << std::hex << background;
        }
      }
    }
  }
}

TEST(ChartColours, TheSimulationsKeepGreysAndLoseRedAgainstGreen) {
  for (const ColourVision v : kColourVisions) {
    EXPECT_LT(ColourDistance(AsSeenWith(0x808080, v), 0x808080), 1.0) << Name(v);
  }
  // Red and green, far apart to most readers, come close without red or green cones.
  EXPECT_GT(ColourDistance(0xCC0000, 0x5C8A00), 60);
  EXPECT_LT(ColourDistance(AsSeenWith(0xCC0000, ColourVision::kDeuteranopia),
                           AsSeenWith(0x5C8A00, ColourVision::kDeuteranopia)),
            25);
}

}  // namespace
