// The right and wrong marks of a graded row: two PNG files carried in the program's resources, and
// the rendering of a PNG into a picture box (blended over the box's colour, scaled to fill it).
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <string>
#include <string_view>

namespace kousuan {

const std::string& RightMarkImage(); // the PNG file bytes: green disc with a white check mark
const std::string& WrongMarkImage(); // the PNG file bytes: red disc with a white cross

// Decodes png, blends every pixel that is not fully opaque over background and scales the result to
// devicePixels with area averaging. Returns a null image for empty or undecodable bytes, for images
// larger than 8192 x 8192 and for an empty size. The decoded pixels of a PNG (found by its content)
// and each scaled result are cached, so the same picture written again is not decoded again.
QImage renderMark(std::string_view png, QColor background, QSize devicePixels);

namespace testing {
int markDecodeCount(); // how many PNGs renderMark has decoded so far
} // namespace testing

} // namespace kousuan
