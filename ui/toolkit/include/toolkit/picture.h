// Pictures as a picture box shows them: a PNG file decoded with its alpha channel, blended over the
// box's colour and scaled to fill the box.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <string_view>

namespace kousuan::detail {

// The pixels of a PNG file as straight (not premultiplied) RGBA, decoded with libpng. Null for
// empty or undecodable bytes and for images larger than 8192 x 8192.
QImage decodePng(std::string_view png);

// Decodes png, blends every pixel that is not fully opaque over background and scales the result to
// devicePixels with area averaging. Returns a null image for empty or undecodable bytes, for images
// larger than 8192 x 8192 and for an empty size. The decoded pixels of a PNG (found by its content)
// and each scaled result are cached, so the same picture written again is not decoded again.
QImage renderPicture(std::string_view png, QColor background, QSize devicePixels);

} // namespace kousuan::detail
