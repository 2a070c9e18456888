/*
 * Resizes a picture by averaging four source samples for each target pixel. Both axes are handled
 * apart: samplingFor picks the distances from the axis's own ratio, and sourceIndex turns
 * positions into valid indexes. An unusable source or size ends in a null picture before any pixel
 * is read.
 */
#include "dialogs/ScalePicture.h"

#include <QRgb>
#include <algorithm>
#include <cmath>
#include <vector>

namespace DECLenFUNCT {
namespace {

struct Sampling {
    double offset;
    double shift;
};

// Halving 32 columns to 16 gives ratio 0.5 and step 2, so pixel k averages columns 2k and 2k + 1.
Sampling samplingFor(double ratio) {
    if (ratio > 0.5) return {0.5, 0.45};
    if (ratio < 0.5) return {2, 0.75};
    return {1, 0};
}

// Source index of a position: cut toward zero, then kept inside the picture.
int sourceIndex(double position, int size) {
    // When enlarging, pixel 0 lies at -0.45 and reads index 0. The upper bound is compared as a
    // double, before the cast to int.
    const double cut = std::trunc(position);
    if (!(cut > 0)) return 0;  // also NaN
    return cut >= size - 1 ? size - 1 : static_cast<int>(cut);
}

}  // namespace

QImage ScalePicture(const QImage& source, std::int64_t width, std::int64_t height) {
    if (source.isNull() || source.width() < 1 || source.height() < 1) return {};
    // The sizes come in as 64-bit numbers; this check has to precede the casts to int.
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return {};
    // One 32-bit format lets the rows be read as QRgb. Alpha is not averaged, since the target is
    // opaque.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    if (src.isNull()) return {};
    const int W = static_cast<int>(width);
    const int H = static_cast<int>(height);
    QImage target(W, H, QImage::Format_RGB32);
    if (target.isNull()) return {};

    const int srcW = src.width();
    const int srcH = src.height();
    const Sampling sx = samplingFor(static_cast<double>(W) / srcW);
    const Sampling sy = samplingFor(static_cast<double>(H) / srcH);
    const double stepX = static_cast<double>(srcW) / W;
    const double stepY = static_cast<double>(srcH) / H;

    // The columns are the same for every row, so they are worked out once.
    std::vector<int> x0(W), x1(W);
    for (int k = 0; k < W; ++k) {
        const double x = k * stepX - sx.shift;
        x0[k] = sourceIndex(x, srcW);
        x1[k] = sourceIndex(x + sx.offset, srcW);
    }
    for (int j = 0; j < H; ++j) {
        const double y = j * stepY - sy.shift;
        const auto* row0 = reinterpret_cast<const QRgb*>(src.constScanLine(sourceIndex(y, srcH)));
        const auto* row1 = reinterpret_cast<const QRgb*>(src.constScanLine(sourceIndex(y + sy.offset, srcH)));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(j));
        for (int k = 0; k < W; ++k) {
            const QRgb a = row0[x0[k]], b = row0[x1[k]], c = row1[x0[k]], d = row1[x1[k]];
            const int r = (qRed(a) + qRed(b) + qRed(c) + qRed(d)) / 4;
            const int g = (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d)) / 4;
            const int bl = (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d)) / 4;
            out[k] = qRgb(r, g, bl);
        }
    }
    return target;
}

}  // namespace DECLenFUNCT
