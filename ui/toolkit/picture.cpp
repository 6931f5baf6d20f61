#include "toolkit/picture.h"

#include <png.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace kousuan::detail {
namespace {

constexpr png_uint_32 kMaxSide = 8192;
// Bounds on the caches: a program shows a few pictures at a few sizes; anything else is passing.
constexpr std::size_t kMaxDecoded = 8;
constexpr std::size_t kMaxScaled = 64;

struct Decoded {
    int id; // identifies the picture in the keys of scaled results
    QImage pixels; // straight (not premultiplied) RGBA
};

// The pixels over an opaque background, as an opaque image ready for smooth scaling.
QImage blend(const QImage& rgba, QColor background)
{
    const QRgb under = background.rgb();
    const unsigned underRed = qRed(under), underGreen = qGreen(under), underBlue = qBlue(under);
    QImage out(rgba.size(), QImage::Format_RGB32);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* in = rgba.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < rgba.width(); ++x, in += 4) {
            const unsigned alpha = in[3];
            if (alpha == 255) {
                line[x] = qRgb(in[0], in[1], in[2]);
                continue;
            }
            const auto over = [alpha](unsigned top, unsigned bottom) {
                return static_cast<int>((top * alpha + bottom * (255 - alpha) + 127) / 255);
            };
            line[x] = qRgb(over(in[0], underRed), over(in[1], underGreen), over(in[2], underBlue));
        }
    }
    return out;
}

} // namespace

QImage decodePng(std::string_view png)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    QImage pixels(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    if (pixels.isNull()) {
        png_image_free(&image);
        return {};
    }
    // finish_read frees the image's resources whatever its outcome.
    if (!png_image_finish_read(&image, nullptr, pixels.bits(), static_cast<png_int_32>(pixels.bytesPerLine()), nullptr))
        return {};
    return pixels;
}

QImage renderPicture(std::string_view png, QColor background, QSize devicePixels)
{
    if (png.empty() || devicePixels.isEmpty())
        return {};

    // Keyed by the bytes themselves: the same picture from any copy is found, and no two pictures
    // can share a key.
    static std::map<std::string, Decoded, std::less<>> decoded;
    static std::map<std::tuple<int, QRgb, int, int>, QImage> scaled;
    static int nextId = 0;

    auto found = decoded.find(png);
    if (found == decoded.end()) {
        QImage pixels = decodePng(png);
        if (pixels.isNull())
            return {};
        if (decoded.size() >= kMaxDecoded) {
            decoded.clear();
            scaled.clear();
        }
        found = decoded.emplace(std::string(png), Decoded{nextId++, std::move(pixels)}).first;
    }

    const auto key = std::make_tuple(found->second.id, background.rgb(), devicePixels.width(), devicePixels.height());
    if (const auto hit = scaled.find(key); hit != scaled.end())
        return hit->second;
    if (scaled.size() >= kMaxScaled)
        scaled.clear();
    // Qt's smooth scaling of an RGB32 image averages over the covered area when it shrinks.
    QImage result = blend(found->second.pixels, background)
                        .scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.emplace(key, result);
    return result;
}

} // namespace kousuan::detail
