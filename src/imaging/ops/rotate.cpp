/*
 * Turns an image by building a new one and moving it into the destination at the end, so a failed
 * creation leaves the destination as it was. The angle is first folded into one turn, then picks
 * the path: copy, exact quarter or half turn, forward mapping of black pixels, or resampling by
 * looking back from the result. The 1-bit paths write black pixels and count on new rows starting
 * out white. The turning paths finish by passing their shift and angle to UpdateOrigin.
 */
#include "imaging/ops/rotate.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/diagnostics.h"

namespace imaging::ops {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943278;

bool isBlack(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void setBlack(std::uint8_t* row, int x) { row[x >> 3] |= std::uint8_t(0x80 >> (x & 7)); }

// Maps a byte to its mirror image, for example 0xB0 to 0x0D, so that halfTurn can reverse eight
// pixels at once. Built on the first call and kept.
const std::array<std::uint8_t, 256>& bitReversal() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = 0;
            for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
            t[i] = std::uint8_t(r);
        }
        return t;
    }();
    return table;
}

// Admits the two types the exact turns and the resampler can handle. It emits the message itself,
// so callers just return kImageUnsupported.
bool exactPathType(const RasterImage& image) {
    const RasterType type = image.GetImageType();
    if (type == RasterType::Bilevel || type == RasterType::Grey8) return true;
    LibMessage("Rotate", 1, "Image type not supported");
    return false;
}

// Creates `out` with the source's type and resolution.
int createLike(RasterImage& out, const RasterImage& source, int width, int height) {
    // CreateImage takes the height before the width, the reverse of this function's own
    // parameters.
    if (int r = CreateImage(out, height, width, source.GetImageType()); r != kImageOk) return r;
    CopyResolution(source, out);
    return kImageOk;
}

// Calls f(x, y) for every black pixel of a Bilevel image, skipping white bytes whole.
template <class F>
void forEachBlack(const RasterImage& image, F f) {
    const int width = image.GetWidth(), height = image.GetHeight(), bytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.GetRow(y);
        for (int b = 0; b < bytes; ++b) {
            if (!row[b]) continue;
            // The limit at `width` keeps padding bits from being reported: with width 10 the
            // second byte yields x = 8 and 9.
            for (int x = b * 8; x < std::min(width, b * 8 + 8); ++x)
                if (isBlack(row, x)) f(x, y);
        }
    }
}

// Quarter turns. `counterClockwise`: result (x', y') = source (W - 1 - y', x'); else
// result (x', y') = source (y', H - 1 - x').
int quarterTurn(RasterImage& dest, const RasterImage& source, bool counterClockwise) {
    const int W = source.GetWidth(), H = source.GetHeight();
    RasterImage out;
    // The sides are exchanged: the result is H wide and W high.
    if (int r = createLike(out, source, H, W); r != kImageOk) return r;
    if (source.GetBitCount() == 1) {
        // The 1-bit case pushes source pixels to their targets, the inverse of the formulas above.
        // With W = 100 the top right pixel (99, 0) goes to (0, 0) counter-clockwise. Grey pages
        // pull instead, since each result pixel needs a value.
        forEachBlack(source, [&](int x, int y) {
            if (counterClockwise) setBlack(out.GetRow(W - 1 - x), y);
            else setBlack(out.GetRow(x), H - 1 - y);
        });
    } else {
        for (int y2 = 0; y2 < W; ++y2) {
            std::uint8_t* o = out.GetRow(y2);
            for (int x2 = 0; x2 < H; ++x2)
                o[x2] = counterClockwise ? source.GetRow(x2)[W - 1 - y2] : source.GetRow(H - 1 - x2)[y2];
        }
    }
    const double half = std::numbers::pi / 2;
    // The shifts are in edge coordinates, hence W and H and not W - 1 and H - 1. They agree with
    // the tx and ty form of rotateForward: at +90 degrees x' = y and y' = W - x.
    if (counterClockwise) UpdateOrigin(source, out, 0, W, half);
    else UpdateOrigin(source, out, H, 0, -half);
    dest = std::move(out);
    return kImageOk;
}

int halfTurn(RasterImage& dest, const RasterImage& source) {
    const int W = source.GetWidth(), H = source.GetHeight();
    RasterImage out;
    if (int r = createLike(out, source, W, H); r != kImageOk) return r;
    const auto& reverse = bitReversal();
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* from = source.GetRow(H - 1 - y);
        std::uint8_t* to = out.GetRow(y);
        if (source.GetBitCount() == 8) {
            // Rows are taken from the bottom up and read backwards, which together make the half
            // turn.
            for (int x = 0; x < W; ++x) to[x] = from[W - 1 - x];
        } else if (W % 8 == 0) {
            // Without padding a row is mirrored by reversing the order of its bytes and the bits
            // in each. With padding that would put the unused bits at the left edge, so other
            // widths go pixel by pixel.
            const int bytes = W / 8;
            for (int b = 0; b < bytes; ++b) to[b] = reverse[from[bytes - 1 - b]];
        } else {
            for (int x = 0; x < W; ++x)
                if (isBlack(from, W - 1 - x)) setBlack(to, x);
        }
    }
    UpdateOrigin(source, out, W, H, std::numbers::pi);
    dest = std::move(out);
    return kImageOk;
}

struct Box {
    int width, height;
};

// Size of the upright box around a W x H page turned by `a` radians, rounded to nearest. Absolute
// values make it the same for both directions: 200 x 100 at 30 degrees gives 50 + 173.2, so 223
// wide, and 100 + 86.6, so 187 high.
Box rotatedBox(int W, int H, double a) {
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return {int(H * s + W * c + 0.5), int(W * s + H * c + 0.5)};
}

int rotateForward(RasterImage& dest, const RasterImage& source, double a) {
    const int W = source.GetWidth(), H = source.GetHeight();
    const Box box = rotatedBox(W, H, a);
    // A tiny angle that does not enlarge the rounded box gives a plain copy: 1000 x 1000 at 0.02
    // degrees needs 1000.35 columns, which rounds to 1000.
    if (box.width == W && box.height == H) return CopyImage(dest, source);
    RasterImage out;
    if (int r = createLike(out, source, box.width, box.height); r != kImageOk) return r;
    const double c = std::cos(a), s = std::sin(a);
    // Chosen so that the source centre (W / 2, H / 2) lands on the centre of the box.
    const double tx = box.width / 2.0 - c * W / 2.0 - s * H / 2.0;
    const double ty = box.height / 2.0 - c * H / 2.0 + s * W / 2.0;
    forEachBlack(source, [&](int x, int y) {
        const double fx = c * x + s * y + tx, fy = c * y - s * x + ty;
        // Positions that truncate to just outside the result are dropped.
        if (fx <= -1.0 || fy <= -1.0) return;
        // Conversion truncates toward zero, so -0.4 still lands in column 0, which is why the test
        // above stops at -1 and not at 0. Result pixels that no black pixel reaches keep the white
        // they were created with.
        const int x2 = int(fx), y2 = int(fy);
        if (x2 < box.width && y2 < box.height) setBlack(out.GetRow(y2), x2);
    });
    UpdateOrigin(source, out, tx, ty, a);
    dest = std::move(out);
    return kImageOk;
}

int rotateResample(RasterImage& dest, const RasterImage& source, double a, bool whiteFill) {
    if (!exactPathType(source)) return kImageUnsupported;
    const int W = source.GetWidth(), H = source.GetHeight();
    const Box box = rotatedBox(W, H, a);
    RasterImage out;
    if (int r = createLike(out, source, box.width, box.height); r != kImageOk) return r;
    const bool bilevel = source.GetBitCount() == 1;
    const int w2 = W / 2, h2 = H / 2, w2r = box.width / 2, h2r = box.height / 2;
    const double c = std::cos(a), s = std::sin(a);
    for (int y2 = 0; y2 < box.height; ++y2) {
        std::uint8_t* o = out.GetRow(y2);
        const int dy = y2 - h2r;
        for (int x2 = 0; x2 < box.width; ++x2) {
            const int dx = x2 - w2r;
            // Works backwards from the result pixel, measured from the centre of the box, to one
            // source pixel. Taking a single pixel without blending keeps 1-bit pages two-valued,
            // and asking for each result pixel leaves no holes.
            const int x = int(w2 + c * dx + s * dy + 0.5);
            const int y = int(h2 - s * dx + c * dy + 0.5);
            const bool inside = x >= 0 && x < W && y >= 0 && y < H;
            if (bilevel) {
                // Bilevel pages with white fill go to rotateForward, so for calls from Rotate a
                // 1-bit page here gets black corners.
                if (inside ? isBlack(source.GetRow(y), x) : !whiteFill) setBlack(o, x2);
            } else {
                o[x2] = inside ? source.GetRow(y)[x] : whiteFill ? 255 : 0;
            }
        }
    }
    const double tx = w2r - c * w2 - s * h2;
    const double ty = h2r - c * h2 + s * w2;
    UpdateOrigin(source, out, tx, ty, a);
    dest = std::move(out);
    return kImageOk;
}

// Adds or subtracts a single turn: 270 becomes -90 and -180 becomes 180. This lets the exact
// comparisons in Rotate catch both ways of writing a quarter or half turn.
double normalised(double angleDeg) {
    if (angleDeg > 180) return angleDeg - 360;
    if (angleDeg <= -180) return angleDeg + 360;
    return angleDeg;
}

}  // namespace

int Rotate(RasterImage& dest, const RasterImage& source, double angleDeg, bool whiteFill) {
    const double angle = normalised(angleDeg);
    if (angle == 0) return CopyImage(dest, source);
    if (angle == 90 || angle == -90) return exactPathType(source) ? quarterTurn(dest, source, angle == 90) : kImageUnsupported;
    if (angle == 180) return exactPathType(source) ? halfTurn(dest, source) : kImageUnsupported;
    const double a = angle * kRadiansPerDegree;
    // The zero angle was handled before any type check, so it copies any type. From here on, the
    // forward path needs both a Bilevel page and white fill, since it draws nothing but black.
    if (whiteFill && source.GetImageType() == RasterType::Bilevel) return rotateForward(dest, source, a);
    return rotateResample(dest, source, a, whiteFill);
}

int RotateImageInPlace(RasterImage& image, int angleDeg) {
    RasterImage turned;
    if (Rotate(turned, image, angleDeg, true) != kImageOk) return kImageNoMemory;
    const double angle = normalised(angleDeg);
    if (angle == 90 || angle == -90) {
        // Rotate copied the resolutions unexchanged. They are read from `image` before it is
        // replaced: 300 by 200 dpi becomes 200 by 300.
        const int x = image.GetXDpi(), y = image.GetYDpi();
        turned.SetXDpi(y);
        turned.SetYDpi(x);
    }
    image = std::move(turned);
    return kImageOk;
}

}  // namespace imaging::ops
