#include "chart/chart_colours.h"

#include <algorithm>
#include <cmath>

namespace motavik {

namespace {

using Linear = std::array<double, 3>;

constexpr double kWhiteLuminanceLimit = 0.5;  // a background above it is light
constexpr int kMixSteps = 64;

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToGamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

Linear LinearOf(std::uint32_t colour) {
  return {ToLinear(((colour >> 16) & 0xFF) / 255.0), ToLinear(((colour >> 8) & 0xFF) / 255.0),
          ToLinear((colour & 0xFF) / 255.0)};
}

std::uint32_t FromLinear(const Linear& c) {
  std::uint32_t colour = 0;
  for (const double channel : c) {
    const double gamma = ToGamma(std::clamp(channel, 0.0, 1.0));
    colour = (colour << 8) | static_cast<std::uint32_t>(std::lround(gamma * 255.0));
  }
  return colour;
}

double Luminance(std::uint32_t colour) {
  const Linear c = LinearOf(colour);
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double shareOfB) {
  std::uint32_t mixed = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double x = (a >> shift) & 0xFF;
    const double y = (b >> shift) & 0xFF;
    mixed |= static_cast<std::uint32_t>(std::lround(x + (y - x) * shareOfB)) << shift;
  }
  return mixed;
}

// Simulation matrices on linear RGB, full severity.
constexpr double kProtanopia[3][3] = {
    {0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}};
constexpr double kDeuteranopia[3][3] = {
    {0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}};
constexpr double kTritanopia[3][3] = {
    {1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}};

Linear Apply(const double (&m)[3][3], const Linear& c) {
  Linear out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
  return out;
}

std::array<double, 3> Lab(std::uint32_t colour) {
  const Linear c = LinearOf(colour);
  // sRGB to XYZ (D65), relative to the white point.
  const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
  const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

}  // namespace

double ContrastRatio(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t LineColourOn(std::uint32_t colour, std::uint32_t background, double least) {
  const std::uint32_t towards = Luminance(background) > kWhiteLuminanceLimit ? 0x000000 : 0xFFFFFF;
  for (int step = 0; step <= kMixSteps; ++step) {
    const std::uint32_t mixed = Mix(colour, towards, static_cast<double>(step) / kMixSteps);
    if (ContrastRatio(mixed, background) >= least) return mixed;
  }
  return towards;
}

std::uint32_t AsSeenWith(std::uint32_t colour, ColourVision vision) {
  switch (vision) {
    case ColourVision::kProtanopia: return FromLinear(Apply(kProtanopia, LinearOf(colour)));
    case ColourVision::kDeuteranopia: return FromLinear(Apply(kDeuteranopia, LinearOf(colour)));
    case ColourVision::kTritanopia: return FromLinear(Apply(kTritanopia, LinearOf(colour)));
    case ColourVision::kNormal: break;
  }
  return colour;
}

double ColourDistance(std::uint32_t a, std::uint32_t b) {
  const std::array<double, 3> la = Lab(a);
  const std::array<double, 3> lb = Lab(b);
  return std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
}

}  // namespace motavik
