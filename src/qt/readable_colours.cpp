#include "qt/readable_colours.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace motavik::qt {

namespace {

double Linear(int channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

QColor WithLightness(const QColor& hsl, double lightness) {
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(lightness));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum) {
  if (ContrastRatio(wanted, background) >= minimum) return wanted;
  // Towards the end (black or white) that stands furthest from the background.
  const bool darker = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background);
  const QColor extreme = darker ? QColor(Qt::black) : QColor(Qt::white);
  if (ContrastRatio(extreme, background) < minimum) return extreme;  // nothing reads better
  // A colour's luminance rises with its lightness at a fixed hue and
  // saturation, so the nearest lightness that reads is found by halving the
  // interval between the wanted one (too little contrast) and the extreme.
  const QColor hsl = wanted.toHsl();
  double near = hsl.lightnessF();
  double far = darker ? 0.0 : 1.0;
  for (int step = 0; step < 24; ++step) {
    const double middle = (near + far) / 2;
    if (ContrastRatio(WithLightness(hsl, middle), background) >= minimum) {
      far = middle;
    } else {
      near = middle;
    }
  }
  // `far` reads; the 8-bit channels may still round it below the ratio, so
  // it moves on by the smallest step until it reads.
  QColor found = WithLightness(hsl, far);
  for (double l = far; ContrastRatio(found, background) < minimum;) {
    l = darker ? std::max(0.0, l - 1.0 / 255) : std::min(1.0, l + 1.0 / 255);
    found = WithLightness(hsl, l);
    if (l == 0.0 || l == 1.0) break;
  }
  return ContrastRatio(found, background) >= minimum ? found : extreme;
}

QColor MostCommonColour(const QImage& image) {
  QHash<QRgb, int> counts;
  QRgb most = 0;
  int best = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int n = ++counts[pixel];
      if (n > best) best = n, most = pixel;
    }
  }
  return QColor::fromRgb(most);
}

}  // namespace motavik::qt
