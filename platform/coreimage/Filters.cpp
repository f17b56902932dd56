/*
 * Image filters over float matrices of one (grey) or three channels: 8-bit pixels are turned into
 * working values by table, filtered, and rendered back to 8 bits. Most filters come as a pair, one
 * writing into a caller's matrix so that its buffer can be reused, and one returning a new matrix
 * through the first. Values are not clamped between filters, only where a table is looked up or a
 * result is rendered. Large images can be worked in horizontal bands, where the reach functions
 * tell how many extra rows a neighbourhood filter needs around the rows that are kept.
 */
#include "platform/coreimage/Filters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace coreimage {
namespace {

constexpr int kEncodeTableSize = 16384;
// Neighbourhood operations treat the edges of their input as the image's
// edges, also when it is a view into a larger matrix.
constexpr int kEdge = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;

float encodeOne(float x) {
    float a = std::fabs(x);
    float y = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return std::copysign(y, x);
}

// Inverse of encodeOne, mirrored around zero in the same way: about 0.735 comes back as 0.5.
float decodeOne(float x) {
    float a = std::fabs(x);
    float y = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(y, x);
}

// sRGB encoding of clamped values by table (for the final render, where the
// value is clamped anyway and only 8 bits come out).
const std::vector<float>& encodeTable() {
    static const std::vector<float> table = [] {
        // One entry more than there are steps, so that the interpolation in encodeClamped can read
        // table[i + 1] in the last step as well.
        std::vector<float> t(kEncodeTableSize + 1);
        for (int i = 0; i <= kEncodeTableSize; ++i) t[i] = encodeOne(float(i) / kEncodeTableSize);
        return t;
    }();
    return table;
}

float encodeClamped(float x, const std::vector<float>& table) {
    // NaN has to go first: clamp lets it through, and converting it to int is undefined.
    if (std::isnan(x)) x = 0.0f;
    float c = std::clamp(x, 0.0f, 1.0f) * kEncodeTableSize;
    // For x = 1, c is 16384; holding i at 16383 makes f = 1, which yields the last entry exactly
    // without reading beyond it.
    int i = std::min(int(c), kEncodeTableSize - 1);
    float f = c - float(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// The working value of each 8-bit value: v / 255 (as an 8-bit to float
// conversion scaled by 1/255 computes it), or its linear-light value.
const std::array<float, 256>& byteTable(bool linear) {
    static const std::array<float, 256> encoded = [] {
        std::array<float, 256> t{};
        const float scale = float(1.0 / 255.0);
        for (int i = 0; i < 256; ++i) t[i] = float(i) * scale;
        return t;
    }();
    static const std::array<float, 256> decoded = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = decodeOne(float(i) / 255.0f);
        return t;
    }();
    return linear ? decoded : encoded;
}

// Rounds to the nearest level, halves upward: 0.5 gives 127.5 and so 128. NaN renders as 0.
uint8_t renderOne(float v) { return uint8_t(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f)); }

// Element by element, src into dst (same size and channels; may be the same
// matrix).
template <typename F>
void perElement(const cv::Mat& src, cv::Mat& dst, F f) {
    // This second header keeps the source pixels alive if create() has to reallocate dst and both
    // are the same matrix. When size and type already fit, create() does nothing and the work is
    // done in place. Since f runs on several threads at once, it must not change shared state.
    cv::Mat s = src;
    dst.create(s.size(), s.type());
    const int width = s.cols * s.channels();
    cv::parallel_for_(cv::Range(0, s.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* in = s.ptr<float>(y);
            float* out = dst.ptr<float>(y);
            for (int x = 0; x < width; ++x) out[x] = f(in[x]);
        }
    });
}

template <typename F>
cv::Mat perElement(const cv::Mat& src, F f) {
    cv::Mat dst;
    perElement(src, dst, f);
    return dst;
}

cv::Mat luma(const cv::Mat& src) {
    // A one-channel image is its own luma and is returned as a shared header, not a copy: writing
    // to the source afterwards changes this result too.
    if (src.channels() == 1) return src;
    cv::Mat y;
    cv::transform(src, y, cv::Matx13f(kLumaR, kLumaG, kLumaB));
    return y;
}

bool validCube(const ColorCube& cube) {
    // Two cells per axis are the least that interpolation can work between. Each cell holds four
    // floats, of which the lookups read the first three, so a cube of dimension 2 needs 4 x 8 = 32
    // floats.
    const int n = cube.dimension;
    return n >= 2 && cube.data.size() == size_t(4) * n * n * n;
}

// Where a value falls in the cube along one axis: the lower cell and the
// share of the next one. NaN and values outside 0..1 take the edge.
struct CubeAxis {
    // Kept within 0 to n - 2, so that the cell i0 + 1 always exists; the top of the range is
    // expressed as f = 1.
    int i0;
    float f;
};

CubeAxis cubeAxis(float in, int n) {
    // With n = 64, an input of 0.5 falls at 31.5, giving cell 31 and share 0.5; an input of 1
    // falls at 63, giving cell 62 and share 1.
    float v = std::clamp(std::isnan(in) ? 0.0f : in, 0.0f, 1.0f) * float(n - 1);
    int i0 = std::min(int(v), n - 2);
    return {i0, v - float(i0)};
}

// Trilinear interpolation between the eight cells around (r, g, b).
void cubeLookup(const ColorCube& cube, const CubeAxis a[3], float out[3]) {
    const int n = cube.dimension;
    const float* t = cube.data.data();
    // Red varies fastest, then green, then blue. In a cube of dimension 2 the cell (1, 0, 1) is
    // number (1 x 2 + 0) x 2 + 1 = 5 and starts at float 20.
    auto cell = [&](int ri, int gi, int bi) { return t + 4 * ((size_t(bi) * n + gi) * n + ri); };
    const int r0 = a[0].i0, r1 = r0 + 1, g0 = a[1].i0, g1 = g0 + 1, b0 = a[2].i0, b1 = b0 + 1;
    const float fr = a[0].f, fg = a[1].f, fb = a[2].f;
    // Blends along red, then green, then blue. renderFadeGrey repeats this order by hand, so a
    // change here has to be made there too for both to round alike.
    for (int c = 0; c < 3; ++c) {
        float c00 = cell(r0, g0, b0)[c] * (1 - fr) + cell(r1, g0, b0)[c] * fr;
        float c10 = cell(r0, g1, b0)[c] * (1 - fr) + cell(r1, g1, b0)[c] * fr;
        float c01 = cell(r0, g0, b1)[c] * (1 - fr) + cell(r1, g0, b1)[c] * fr;
        float c11 = cell(r0, g1, b1)[c] * (1 - fr) + cell(r1, g1, b1)[c] * fr;
        float c0 = c00 * (1 - fg) + c10 * fg;
        float c1 = c01 * (1 - fg) + c11 * fg;
        out[c] = c0 * (1 - fb) + c1 * fb;
    }
}

// The mean of each pixel's 3 x 3 neighbours (itself always included) whose
// luma differs from its own by less than `level`; edges repeat. Branch-free
// per row so that the compiler vectorises the inner loops; the sums are
// taken in the same order as a plain loop over the nine neighbours.
void meanOfSimilarNeighbours(const cv::Mat& src, const cv::Mat& l, float level, cv::Mat& dst) {
    const int rows = src.rows, cols = src.cols, ch = src.channels();
    // dst must not share pixels with src: later rows still read the neighbours above them, which
    // would already be averaged.
    dst.create(src.size(), src.type());
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& r) {
        std::vector<float> sum(size_t(cols) * ch), count(cols);
        for (int y = r.start; y < r.end; ++y) {
            // At the top and bottom the edge row stands in for the missing one and is counted
            // again, so a single-row image reads the same row three times.
            const int ys[3] = {std::max(y - 1, 0), y, std::min(y + 1, rows - 1)};
            const float* centre = l.ptr<float>(y);
            std::fill(sum.begin(), sum.end(), 0.0f);
            std::fill(count.begin(), count.end(), 0.0f);
            float* sp = sum.data();
            float* cp = count.data();
            for (int dy = 0; dy < 3; ++dy) {
                const float* lr = l.ptr<float>(ys[dy]);
                const float* sr = src.ptr<float>(ys[dy]);
                for (int dx = -1; dx <= 1; ++dx) {
                    // The centre is taken without the comparison, which would reject it for a
                    // level of 0 or a NaN luma. Every count is therefore at least 1 and the
                    // division at the end is never by zero.
                    const bool always = dy == 1 && dx == 0;
                    // The two edge columns with the repeated edge, then the
                    // inner columns with plain offsets.
                    for (int x : {0, cols - 1}) {
                        const int xn = std::clamp(x + dx, 0, cols - 1);
                        if (always || std::fabs(lr[xn] - centre[x]) < level) {
                            for (int c = 0; c < ch; ++c) sp[x * ch + c] += sr[xn * ch + c];
                            cp[x] += 1.0f;
                        }
                        // With a single column, 0 and cols - 1 are the same pixel, which would
                        // otherwise be added twice.
                        if (cols == 1) break;
                    }
                    if (ch == 1) {
                        for (int x = 1; x < cols - 1; ++x) {
                            // Choosing a value to add, zero or the neighbour, replaces the branch;
                            // offsets need no clamping because x stays off both edge columns.
                            const bool take = always || std::fabs(lr[x + dx] - centre[x]) < level;
                            sp[x] += take ? sr[x + dx] : 0.0f;
                            cp[x] += take ? 1.0f : 0.0f;
                        }
                    } else {
                        for (int x = 1; x < cols - 1; ++x) {
                            const bool take = always || std::fabs(lr[x + dx] - centre[x]) < level;
                            for (int c = 0; c < ch; ++c) sp[x * ch + c] += take ? sr[(x + dx) * ch + c] : 0.0f;
                            cp[x] += take ? 1.0f : 0.0f;
                        }
                    }
                }
            }
            float* d = dst.ptr<float>(y);
            for (int x = 0; x < cols; ++x) {
                for (int c = 0; c < ch; ++c) d[x * ch + c] = sp[x * ch + c] / cp[x];
            }
        }
    });
}

}  // namespace

// --- Working images -----------------------------------------------------------

void toWorking(const Image& image, bool linear, cv::Range rows, cv::Mat& dst) {
    // A view of the wanted rows, without copying; the range must lie within the image. Row 0 of
    // dst is then row rows.start of the image.
    const cv::Mat part = image.mat().rowRange(rows);
    const int in = part.channels();
    const int ch = image.isGrey() ? 1 : 3;
    const float* t = byteTable(linear).data();
    dst.create(part.rows, part.cols, CV_32FC(ch));
    cv::parallel_for_(cv::Range(0, part.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const uint8_t* s = part.ptr<uint8_t>(y);
            float* d = dst.ptr<float>(y);
            if (ch == 1) {
                // Grey images may still store several channels per pixel; the first is read and
                // the step skips the rest.
                for (int x = 0; x < part.cols; ++x) d[x] = t[s[x * in]];
            } else {
                for (int x = 0; x < part.cols; ++x) {
                    // A fourth channel, where there is one, is dropped here.
                    for (int c = 0; c < 3; ++c) d[x * 3 + c] = t[s[x * in + c]];
                }
            }
        }
    });
}

cv::Mat toWorking(const Image& image, bool linear) {
    cv::Mat out;
    toWorking(image, linear, cv::Range(0, image.height()), out);
    return out;
}

void workingLuma(const Image& image, cv::Range rows, cv::Mat& dst) {
    const cv::Mat part = image.mat().rowRange(rows);
    const int in = part.channels();
    const bool grey = image.isGrey();
    // The luma is taken from the encoded values, not from linear light. Computing it straight from
    // the bytes spares the three-channel float image that toWorking and luma would need.
    const float* t = byteTable(false).data();
    dst.create(part.rows, part.cols, CV_32FC1);
    cv::parallel_for_(cv::Range(0, part.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const uint8_t* s = part.ptr<uint8_t>(y);
            float* d = dst.ptr<float>(y);
            for (int x = 0; x < part.cols; ++x) {
                const uint8_t* p = s + x * in;
                d[x] = grey ? t[p[0]] : kLumaR * t[p[0]] + kLumaG * t[p[1]] + kLumaB * t[p[2]];
            }
        }
    });
}

cv::Mat linearToSRGBToneCurve(const cv::Mat& src) { return perElement(src, encodeOne); }

cv::Mat sRGBToLinearToneCurve(const cv::Mat& src) { return perElement(src, decodeOne); }

// --- Colour -----------------------------------------------------------------

void colorMonochrome(const cv::Mat& src, cv::Mat& dst, cv::Vec3f color, float intensity) {
    // Overlay of the colour on the luminance: below 0.5 the two multiply,
    // above it they screen.
    auto overlay = [](float l, float c) { return l < 0.5f ? 2.0f * l * c : 1.0f - 2.0f * (1.0f - l) * (1.0f - c); };
    // dst may be the same matrix as src: this header holds the old pixels should dst be
    // reallocated with another channel count.
    const cv::Mat s = src;
    const cv::Mat l = luma(s);
    // With a neutral colour the overlay gives the same value in all three channels, so one channel
    // carries the result if nothing of a coloured source is mixed back in. The output is then
    // one-channel even for a three-channel source; otherwise it has three. A colour of 0.5 leaves
    // the luma as it is: 0.25 gives 2 x 0.25 x 0.5 = 0.25, and 0.75 gives 1 - 2 x 0.25 x 0.5 =
    // 0.75.
    const bool neutral = color[0] == color[1] && color[1] == color[2];
    if (neutral && (intensity == 1.0f || s.channels() == 1)) {
        const float c = color[0];
        if (intensity == 1.0f) return perElement(l, dst, [c, &overlay](float v) { return overlay(v, c); });
        cv::Mat mono = perElement(l, [c, &overlay](float v) { return overlay(v, c); });
        cv::addWeighted(mono, intensity, s, 1.0f - intensity, 0.0, dst);
        return;
    }
    cv::Mat src3 = s;
    if (s.channels() == 1) {
        cv::Mat planes[] = {s, s, s};
        cv::merge(planes, 3, src3);
    }
    dst.create(s.size(), CV_32FC3);
    cv::parallel_for_(cv::Range(0, s.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* lv = l.ptr<float>(y);
            const cv::Vec3f* in = src3.ptr<cv::Vec3f>(y);
            cv::Vec3f* d = dst.ptr<cv::Vec3f>(y);
            for (int x = 0; x < s.cols; ++x) {
                // The pixel is copied before anything is written, as in and d may point at the
                // same one. Intensity 0 returns it unchanged, 1 the pure overlay.
                const cv::Vec3f p = in[x];
                for (int c = 0; c < 3; ++c) {
                    float m = overlay(lv[x], color[c]);
                    d[x][c] = p[c] + (m - p[c]) * intensity;
                }
            }
        }
    });
}

cv::Mat colorMonochrome(const cv::Mat& src, cv::Vec3f color, float intensity) {
    cv::Mat out;
    colorMonochrome(src, out, color, intensity);
    return out;
}

void colorControls(const cv::Mat& src, cv::Mat& dst, float brightness, float contrast, float saturation) {
    // Saturation comes first, then brightness and contrast in one linear step. One-channel images
    // skip the saturation, having no colour to scale. With brightness 0.1 and contrast 2 the
    // offset is (0.1 - 0.5) x 2 + 0.5 = -0.3, so 0.5 becomes 0.7.
    cv::Mat s = src;
    if (s.channels() == 3 && saturation != 1.0f) {
        // rgb' = grey + saturation * (rgb - grey), grey the luma.
        cv::Matx33f m;
        const float w[3] = {kLumaR, kLumaG, kLumaB};
        for (int i = 0; i < 3; ++i) {
            // At saturation 0 the three rows are all the luma weights, so the channels come out
            // equal; at 1 it would be the identity, which is why that case is skipped.
            for (int j = 0; j < 3; ++j) m(i, j) = (1.0f - saturation) * w[j] + (i == j ? saturation : 0.0f);
        }
        cv::Mat mixed;
        cv::transform(s, mixed, m);
        s = mixed;
    }
    // ((v + brightness) - 0.5) * contrast + 0.5
    s.convertTo(dst, CV_32F, contrast, (brightness - 0.5) * contrast + 0.5);
}

cv::Mat colorControls(const cv::Mat& src, float brightness, float contrast, float saturation) {
    cv::Mat out;
    colorControls(src, out, brightness, contrast, saturation);
    return out;
}

// Scales by a power of two: ev 1 doubles the values, ev -1 halves them, ev 0 keeps them. Results
// above 1 are kept for later filters.
void exposureAdjust(const cv::Mat& src, cv::Mat& dst, float ev) { src.convertTo(dst, CV_32F, std::exp2(double(ev))); }

cv::Mat exposureAdjust(const cv::Mat& src, float ev) {
    cv::Mat out;
    exposureAdjust(src, out, ev);
    return out;
}

// --- Neighbourhoods -------------------------------------------------------------

// Kernel reaching 3 sigma on each side.
int gaussianReach(float sigma) { return sigma > 0 ? std::max(1, int(std::ceil(3.0 * sigma))) : 0; }

// Rounds to whole pixels, so a radius of 1.5 reaches 2 and one below 0.5, or negative, reaches 0
// and blurs nothing.
int boxReach(float radius) { return std::max(0, int(std::lround(radius))); }

// One row for the 3 x 3 mean plus the reach of the sharpening that follows. The radius here must
// match the one noiseReduction passes to sharpenLuminance, or bands would read too few rows.
int noiseReductionReach() { return 1 + sharpenLuminanceReach(1.0f); }

void gaussianBlur(const cv::Mat& src, cv::Mat& dst, float sigma) {
    const int half = gaussianReach(sigma);
    if (half == 0) return src.copyTo(dst);
    // Sigma 1 reaches 3 pixels and gives a 7 x 7 kernel. With kEdge the rows outside a view are
    // not looked at, so a band has to include its own margin of gaussianReach rows.
    cv::GaussianBlur(src, dst, cv::Size(2 * half + 1, 2 * half + 1), sigma, sigma, kEdge);
}

cv::Mat gaussianBlur(const cv::Mat& src, float sigma) {
    cv::Mat out;
    gaussianBlur(src, out, sigma);
    return out;
}

void unsharpMask(const cv::Mat& src, cv::Mat& dst, float radius, float intensity) {
    const cv::Mat s = src;
    gaussianBlur(s, dst, radius);
    // Same as s + (s - blurred) x intensity in one pass: for 0.6 over a blurred 0.5 at intensity
    // 0.5 it is 0.9 - 0.25 = 0.65.
    cv::addWeighted(s, 1.0 + intensity, dst, -intensity, 0.0, dst);
}

cv::Mat unsharpMask(const cv::Mat& src, float radius, float intensity) {
    cv::Mat out;
    unsharpMask(src, out, radius, intensity);
    return out;
}

void noiseReduction(const cv::Mat& src, cv::Mat& dst, float noiseLevel, float sharpness) {
    const cv::Mat s = src;
    cv::Mat smooth;
    // Averaging comes before sharpening, so that the sharpening does not lift the noise first. The
    // comparison uses the luma of the untouched source, and the result goes to a separate matrix
    // because neighbours are still being read.
    meanOfSimilarNeighbours(s, luma(s), noiseLevel, smooth);
    sharpenLuminance(smooth, dst, sharpness, 1.0f);
}

cv::Mat noiseReduction(const cv::Mat& src, float noiseLevel, float sharpness) {
    cv::Mat out;
    noiseReduction(src, out, noiseLevel, sharpness);
    return out;
}

void boxBlur(const cv::Mat& src, cv::Mat& dst, float radius) {
    const int half = boxReach(radius);
    if (half == 0) return src.copyTo(dst);
    // The kernel is always odd and centred on its pixel: radius 2 gives 5 x 5.
    cv::blur(src, dst, cv::Size(2 * half + 1, 2 * half + 1), cv::Point(-1, -1), kEdge);
}

cv::Mat boxBlur(const cv::Mat& src, float radius) {
    cv::Mat out;
    boxBlur(src, out, radius);
    return out;
}

void sharpenLuminance(const cv::Mat& src, cv::Mat& dst, float sharpness, float radius) {
    // Each channel gains (luma - blurred luma) x sharpness.
    const cv::Mat s = src;
    // For one channel l shares the pixels of s, and dst may share them too. That works because the
    // blurred luma has its own matrix and each pixel is read before it is overwritten.
    const cv::Mat l = luma(s);
    cv::Mat blurred;
    gaussianBlur(l, blurred, radius);
    const int ch = s.channels();
    dst.create(s.size(), s.type());
    cv::parallel_for_(cv::Range(0, s.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* in = s.ptr<float>(y);
            const float* lv = l.ptr<float>(y);
            const float* bv = blurred.ptr<float>(y);
            float* d = dst.ptr<float>(y);
            if (ch == 1) {
                for (int x = 0; x < s.cols; ++x) d[x] = in[x] + (lv[x] - bv[x]) * sharpness;
            } else {
                for (int x = 0; x < s.cols; ++x) {
                    // One delta for all channels keeps the differences between them: luma 0.6 over
                    // a blurred 0.5 at sharpness 0.4 adds 0.04 to each.
                    const float delta = (lv[x] - bv[x]) * sharpness;
                    for (int c = 0; c < ch; ++c) d[x * ch + c] = in[x * ch + c] + delta;
                }
            }
        }
    });
}

cv::Mat sharpenLuminance(const cv::Mat& src, float sharpness, float radius) {
    cv::Mat out;
    sharpenLuminance(src, out, sharpness, radius);
    return out;
}

// --- Tables and rendering ---------------------------------------------------------

void colorCube(const cv::Mat& src, cv::Mat& dst, const ColorCube& cube) {
    // Holds the source while dst becomes three-channel, which reallocates it when a one-channel
    // image is filtered into itself. The output has three channels even for grey input, since the
    // cube may tint it; a malformed cube gives black instead of reading out of range.
    const cv::Mat s = src;
    dst.create(s.size(), CV_32FC3);
    if (!validCube(cube)) {
        dst.setTo(cv::Scalar::all(0));
        return;
    }
    const int ch = s.channels(), n = cube.dimension;
    cv::parallel_for_(cv::Range(0, s.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* in = s.ptr<float>(y);
            cv::Vec3f* d = dst.ptr<cv::Vec3f>(y);
            for (int x = 0; x < s.cols; ++x) {
                CubeAxis a[3];
                for (int c = 0; c < 3; ++c) a[c] = cubeAxis(in[x * ch + (ch == 1 ? 0 : c)], n);
                float out[3];
                cubeLookup(cube, a, out);
                d[x] = cv::Vec3f(out[0], out[1], out[2]);
            }
        }
    });
}

cv::Mat colorCube(const cv::Mat& src, const ColorCube& cube) {
    cv::Mat out;
    colorCube(src, out, cube);
    return out;
}

void photoEffectFade(const cv::Mat& linearSrc, cv::Mat& dst, const ColorCube& fadeTable) {
    // The cube is indexed by display values, so the linear input is encoded and clamped to 0..1
    // first. The result is therefore already encoded and must not go through the sRGB curve again
    // when rendered.
    const auto& table = encodeTable();
    cv::Mat display = perElement(linearSrc, [&](float v) { return encodeClamped(v, table); });
    colorCube(display, dst, fadeTable);
}

void renderFadeGrey(const cv::Mat& linearSrc, const ColorCube& fadeTable, cv::Mat& grey8) {
    // Does for one channel, in a single pass, what photoEffectFade, rendering without encoding and
    // a conversion to grey would do through intermediate images.
    CV_Assert(linearSrc.type() == CV_32FC1);
    grey8.create(linearSrc.size(), CV_8UC1);
    if (!validCube(fadeTable)) {
        grey8.setTo(cv::Scalar::all(0));
        return;
    }
    // A grey value only ever meets the cells along the cube's diagonal: their
    // eight corners, per channel, in the order cubeLookup reads them, kept
    // side by side so the lookups stay in cache.
    const int n = fadeTable.dimension;
    // A cube of n cells per axis has n - 1 intervals, each with 8 corners for 3 channels:
    // dimension 64 takes 63 x 24 = 1512 floats.
    std::vector<float> diagonal(size_t(n - 1) * 24);
    for (int i = 0; i < n - 1; ++i) {
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of corner pick the upper cell per axis: bit 0 red, bit 1 green, bit 2 blue.
            // Corner 5 is thus upper red, lower green, upper blue, which is read below as k[5].
            const int ri = i + (corner & 1), gi = i + ((corner >> 1) & 1), bi = i + (corner >> 2);
            const float* cell = fadeTable.data.data() + 4 * ((size_t(bi) * n + gi) * n + ri);
            for (int c = 0; c < 3; ++c) diagonal[size_t(i) * 24 + c * 8 + corner] = cell[c];
        }
    }
    // renderOne without the library call: for 0 <= x, lround(x) is its whole
    // part plus one when the rest (exact in float) is at least a half.
    auto byte = [](float v) {
        const float x = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f;
        const int i = int(x);
        return i + int(x - float(i) >= 0.5f);
    };
    const auto& table = encodeTable();
    cv::parallel_for_(cv::Range(0, linearSrc.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* s = linearSrc.ptr<float>(y);
            uint8_t* d = grey8.ptr<uint8_t>(y);
            for (int x = 0; x < linearSrc.cols; ++x) {
                const CubeAxis a = cubeAxis(encodeClamped(s[x], table), n);
                // Red, green and blue are equal here, so one share serves all three axes.
                const float f = a.f, g = 1 - f;
                const float* k = diagonal.data() + size_t(a.i0) * 24;
                int rgb[3];
                for (int c = 0; c < 3; ++c, k += 8) {
                    const float c00 = k[0] * g + k[1] * f, c10 = k[2] * g + k[3] * f;
                    const float c01 = k[4] * g + k[5] * f, c11 = k[6] * g + k[7] * f;
                    const float c0 = c00 * g + c10 * f, c1 = c01 * g + c11 * f;
                    // Each channel is rounded to 8 bits before the mix, as a rendered colour image
                    // would be. The weights below add up to 32768, so white stays 255.
                    rgb[c] = byte(c0 * g + c1 * f);
                }
                // OpenCV's 8-bit RGB-to-grey weights (15-bit fixed point).
                d[x] = uint8_t((rgb[0] * 9798 + rgb[1] * 19235 + rgb[2] * 3735 + (1 << 14)) >> 15);
            }
        }
    });
}

cv::Mat photoEffectFade(const cv::Mat& linearSrc, const ColorCube& fadeTable) {
    cv::Mat out;
    photoEffectFade(linearSrc, out, fadeTable);
    return out;
}

void render(const cv::Mat& working, bool encodeSRGB, cv::Mat& out8) {
    out8.create(working.size(), CV_8UC(working.channels()));
    // Fetched before the threads start, so they share a finished table.
    const auto& table = encodeTable();
    const int width = working.cols * working.channels();
    cv::parallel_for_(cv::Range(0, working.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* s = working.ptr<float>(y);
            uint8_t* d = out8.ptr<uint8_t>(y);
            if (encodeSRGB) {
                // Encoding is for linear working values; those already encoded take the other
                // branch, which only clamps and rounds.
                for (int x = 0; x < width; ++x) d[x] = renderOne(encodeClamped(s[x], table));
            } else {
                for (int x = 0; x < width; ++x) d[x] = renderOne(s[x]);
            }
        }
    });
}

ImagePtr render(const cv::Mat& working, bool encodeSRGB) {
    // Anything that is not a float image yields null, since the row loops read the pixels as
    // floats without checking.
    if (working.empty() || working.depth() != CV_32F) return nullptr;
    cv::Mat out8;
    render(working, encodeSRGB, out8);
    return Image::fromMat(std::move(out8));
}

ImagePtr renderColorCube(const Image& image, const ColorCube& cube) {
    const cv::Mat& m = image.mat();
    if (m.empty()) return nullptr;
    // Goes from 8-bit pixels to 8-bit pixels without a float image in between. An empty image
    // gives null, a malformed cube a black picture of the same size.
    cv::Mat out(m.size(), CV_8UC3);
    if (!validCube(cube)) {
        out.setTo(cv::Scalar::all(0));
        return Image::fromMat(std::move(out));
    }
    // An 8-bit value always lands on the same cells: one table for all.
    const float* t = byteTable(false).data();
    std::array<CubeAxis, 256> axis;
    for (int i = 0; i < 256; ++i) axis[i] = cubeAxis(t[i], cube.dimension);
    const int in = m.channels();
    const bool grey = image.isGrey();
    cv::parallel_for_(cv::Range(0, m.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const uint8_t* s = m.ptr<uint8_t>(y);
            uint8_t* d = out.ptr<uint8_t>(y);
            for (int x = 0; x < m.cols; ++x) {
                const uint8_t* p = s + x * in;
                // A grey image uses its first channel for all three axes, so it meets only cells
                // near the cube's diagonal but may still come out coloured.
                const CubeAxis a[3] = {axis[p[0]], axis[p[grey ? 0 : 1]], axis[p[grey ? 0 : 2]]};
                float v[3];
                cubeLookup(cube, a, v);
                for (int c = 0; c < 3; ++c) d[x * 3 + c] = renderOne(v[c]);
            }
        }
    });
    return Image::fromMat(std::move(out));
}

// --- Bands --------------------------------------------------------------------------

void forEachBand(int rows, int reach, const std::function<void(const Band&)>& work, int bandRows) {
    if (rows <= 0 || !work) return;
    reach = std::max(0, reach);
    if (bandRows <= 0) {
        // Two bands per thread, so that a thread held up elsewhere delays
        // little; never so thin that the rows read twice outweigh the rest.
        const int threads = std::max(1, cv::getNumThreads());
        // With 3000 rows, 8 threads and reach 10 this is max(188, 40) = 188 rows, which makes 16
        // bands, the last of 180 rows. With reach 60 the floor of 240 rows wins and 13 bands
        // remain.
        bandRows = std::max((rows + 2 * threads - 1) / (2 * threads), 4 * reach);
    }
    bandRows = std::max(1, bandRows);
    const int count = (rows + bandRows - 1) / bandRows;
    auto band = [&](int i) {
        Band b;
        b.keep = cv::Range(i * bandRows, std::min(rows, (i + 1) * bandRows));
        // The margin stops at the image's own edges, where the filters repeat the edge row as they
        // would on the whole image. In the example above, band 1 keeps rows 188 to 375 and reads
        // 178 to 385; results in the margin are to be discarded.
        b.read = cv::Range(std::max(0, b.keep.start - reach), std::min(rows, b.keep.end + reach));
        return b;
    };
    // A single band runs directly on the calling thread, so the parallel loops inside the filters
    // can still spread over the others; nested in a parallel loop they would run serially.
    if (count == 1) return work(band(0));
    // Bands run concurrently and in no fixed order. Their keep ranges do not overlap, so work may
    // write those output rows without a lock, but must not write outside them. Passing count as
    // the number of stripes asks for one band per stripe.
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) work(band(i));
    }, count);
}

}  // namespace coreimage
