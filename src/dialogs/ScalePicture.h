#pragma once
// Resampling of a small picture to another size (the date field fits its calendar picture to its
// height with it). No widgets: QImage only.

#include <QImage>
#include <cstdint>

namespace DECLenFUNCT {

// A new opaque 32-bit picture of width x height. Each target pixel is the channel mean (remainder
// dropped) of four source samples: per axis the source position k * (src / target) - shift and the
// position one offset further, with offset 0.5 / shift 0.45 when the ratio target / src is above
// 0.5, offset 2 / shift 0.75 below 0.5 and offset 1 / shift 0 at exactly 0.5; positions are cut
// toward zero and a sample beyond the last column or row reads the edge. A null source, a size
// below 1 or a picture that cannot be made gives a null picture.
QImage ScalePicture(const QImage& source, std::int64_t width, std::int64_t height);

}  // namespace DECLenFUNCT
