#include "platform/coreimage/Filters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace coreimage {
namespace {

constexpr int kEncodeTableSize = 16384;

float encodeOne(float x) {
    float a = std::fabs(x);
    float y = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return std::copysign(y, x);
}

float decodeOne(float x) {
    float a = std::fabs(x);
    float y = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(y, x);
}

// sRGB encoding of clamped values by table (for the final render, where the
// value is clamped anyway and only 8 bits come out).
const std::vector<float>& encodeTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(kEncodeTableSize + 1);
        for (int i = 0; i <= kEncodeTableSize; ++i) t[i] = encodeOne(float(i) / kEncodeTableSize);
        return t;
    }();
    return table;
}

float encodeClamped(float x, const std::vector<float>& table) {
    if (std::isnan(x)) x = 0.0f;
    float c = std::clamp(x, 0.0f, 1.0f) * kEncodeTableSize;
    int i = std::min(int(c), kEncodeTableSize - 1);
    float f = c - float(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

template <typename F>
cv::Mat perElement(const cv::Mat& src, F f) {
    cv::Mat dst(src.size(), src.type());
    const int width = src.cols * src.channels();
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* s = src.ptr<float>(y);
            float* d = dst.ptr<float>(y);
            for (int x = 0; x < width; ++x) d[x] = f(s[x]);
        }
    });
    return dst;
}

cv::Mat luma(const cv::Mat& src) {
    if (src.channels() == 1) return src;
    cv::Mat y;
    cv::transform(src, y, cv::Matx13f(kLumaR, kLumaG, kLumaB));
    return y;
}

// Adds a one-channel difference to every channel of src.
cv::Mat addToEveryChannel(const cv::Mat& src, const cv::Mat& delta) {
    if (src.channels() == 1) return src + delta;
    cv::Mat d3;
    cv::Mat planes[] = {delta, delta, delta};
    cv::merge(planes, 3, d3);
    return src + d3;
}

}  // namespace

cv::Mat toWorking(const Image& image, bool linear) {
    const cv::Mat& m = image.mat();
    cv::Mat rgb;
    if (image.isGrey()) cv::extractChannel(m, rgb, 0);
    else if (m.channels() == 4) cv::cvtColor(m, rgb, cv::COLOR_RGBA2RGB);
    else rgb = m;
    if (!linear) {
        cv::Mat out;
        rgb.convertTo(out, CV_32F, 1.0 / 255.0);
        return out;
    }
    cv::Mat table(1, 256, CV_32F);
    for (int i = 0; i < 256; ++i) table.at<float>(i) = decodeOne(float(i) / 255.0f);
    cv::Mat out(rgb.size(), CV_32FC(rgb.channels()));
    const int width = rgb.cols * rgb.channels();
    const float* t = table.ptr<float>();
    cv::parallel_for_(cv::Range(0, rgb.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const uint8_t* s = rgb.ptr<uint8_t>(y);
            float* d = out.ptr<float>(y);
            for (int x = 0; x < width; ++x) d[x] = t[s[x]];
        }
    });
    return out;
}

cv::Mat linearToSRGBToneCurve(const cv::Mat& src) { return perElement(src, encodeOne); }

cv::Mat sRGBToLinearToneCurve(const cv::Mat& src) { return perElement(src, decodeOne); }

cv::Mat colorMonochrome(const cv::Mat& src, cv::Vec3f color, float intensity) {
    // Overlay of the colour on the luminance: below 0.5 the two multiply,
    // above it they screen.
    auto overlay = [](float l, float c) { return l < 0.5f ? 2.0f * l * c : 1.0f - 2.0f * (1.0f - l) * (1.0f - c); };
    cv::Mat l = luma(src);
    const bool neutral = color[0] == color[1] && color[1] == color[2];
    if (neutral && (intensity == 1.0f || src.channels() == 1)) {
        cv::Mat mono = perElement(l, [&](float v) { return overlay(v, color[0]); });
        if (intensity == 1.0f) return mono;
        return mono * intensity + src * (1.0f - intensity);
    }
    cv::Mat src3 = src;
    if (src.channels() == 1) {
        cv::Mat planes[] = {src, src, src};
        cv::merge(planes, 3, src3);
    }
    cv::Mat out(src.size(), CV_32FC3);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* lv = l.ptr<float>(y);
            const cv::Vec3f* s = src3.ptr<cv::Vec3f>(y);
            cv::Vec3f* d = out.ptr<cv::Vec3f>(y);
            for (int x = 0; x < src.cols; ++x) {
                for (int c = 0; c < 3; ++c) {
                    float m = overlay(lv[x], color[c]);
                    d[x][c] = s[x][c] + (m - s[x][c]) * intensity;
                }
            }
        }
    });
    return out;
}

cv::Mat colorControls(const cv::Mat& src, float brightness, float contrast, float saturation) {
    cv::Mat s = src;
    if (src.channels() == 3 && saturation != 1.0f) {
        // rgb' = grey + saturation * (rgb - grey), grey the luma.
        cv::Matx33f m;
        const float w[3] = {kLumaR, kLumaG, kLumaB};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m(i, j) = (1.0f - saturation) * w[j] + (i == j ? saturation : 0.0f);
        }
        cv::transform(src, s, m);
    }
    // ((v + brightness) - 0.5) * contrast + 0.5
    cv::Mat out;
    s.convertTo(out, CV_32F, contrast, (brightness - 0.5) * contrast + 0.5);
    return out;
}

cv::Mat exposureAdjust(const cv::Mat& src, float ev) {
    cv::Mat out;
    src.convertTo(out, CV_32F, std::exp2(double(ev)));
    return out;
}

cv::Mat gaussianBlur(const cv::Mat& src, float sigma) {
    if (!(sigma > 0)) return src.clone();
    cv::Mat out;
    // Kernel reaching 3 sigma on each side.
    int half = std::max(1, int(std::ceil(3.0 * sigma)));
    cv::GaussianBlur(src, out, cv::Size(2 * half + 1, 2 * half + 1), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

cv::Mat unsharpMask(const cv::Mat& src, float radius, float intensity) {
    cv::Mat blurred = gaussianBlur(src, radius);
    cv::Mat out;
    cv::addWeighted(src, 1.0 + intensity, blurred, -intensity, 0.0, out);
    return out;
}

cv::Mat noiseReduction(const cv::Mat& src, float noiseLevel, float sharpness) {
    cv::Mat l = luma(src);
    cv::Mat lp, sp;
    cv::copyMakeBorder(l, lp, 1, 1, 1, 1, cv::BORDER_REPLICATE);
    cv::copyMakeBorder(src, sp, 1, 1, 1, 1, cv::BORDER_REPLICATE);
    const int ch = src.channels();
    cv::Mat smooth(src.size(), src.type());
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* lrow[3] = {lp.ptr<float>(y), lp.ptr<float>(y + 1), lp.ptr<float>(y + 2)};
            const float* srow[3] = {sp.ptr<float>(y), sp.ptr<float>(y + 1), sp.ptr<float>(y + 2)};
            float* d = smooth.ptr<float>(y);
            for (int x = 0; x < src.cols; ++x) {
                const float centre = lrow[1][x + 1];
                float sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 3; ++dx) {
                        if (std::fabs(lrow[dy][x + dx] - centre) < noiseLevel || (dy == 1 && dx == 1)) {
                            const float* p = srow[dy] + (x + dx) * ch;
                            for (int c = 0; c < ch; ++c) sum[c] += p[c];
                            ++count;
                        }
                    }
                }
                for (int c = 0; c < ch; ++c) d[x * ch + c] = sum[c] / float(count);
            }
        }
    });
    return sharpenLuminance(smooth, sharpness, 1.0f);
}

cv::Mat boxBlur(const cv::Mat& src, float radius) {
    int half = std::max(0, int(std::lround(radius)));
    if (half == 0) return src.clone();
    cv::Mat out;
    cv::blur(src, out, cv::Size(2 * half + 1, 2 * half + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    return out;
}

cv::Mat sharpenLuminance(const cv::Mat& src, float sharpness, float radius) {
    cv::Mat l = luma(src);
    cv::Mat blurred = gaussianBlur(l, radius);
    cv::Mat delta = (l - blurred) * sharpness;
    return addToEveryChannel(src, delta);
}

cv::Mat colorCube(const cv::Mat& src, const ColorCube& cube) {
    const int n = cube.dimension;
    cv::Mat out(src.size(), CV_32FC3);
    if (n < 2 || cube.data.size() != size_t(4) * n * n * n) {
        out.setTo(cv::Scalar::all(0));
        return out;
    }
    const int ch = src.channels();
    const float* t = cube.data.data();
    const float scale = float(n - 1);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* s = src.ptr<float>(y);
            cv::Vec3f* d = out.ptr<cv::Vec3f>(y);
            for (int x = 0; x < src.cols; ++x) {
                float v[3];
                for (int c = 0; c < 3; ++c) {
                    float in = s[x * ch + (ch == 1 ? 0 : c)];
                    v[c] = std::clamp(std::isnan(in) ? 0.0f : in, 0.0f, 1.0f) * scale;
                }
                int i0[3], i1[3];
                float f[3];
                for (int c = 0; c < 3; ++c) {
                    i0[c] = std::min(int(v[c]), n - 2);
                    f[c] = v[c] - float(i0[c]);
                    i1[c] = i0[c] + 1;
                }
                auto cell = [&](int ri, int gi, int bi) { return t + 4 * ((size_t(bi) * n + gi) * n + ri); };
                for (int c = 0; c < 3; ++c) {
                    float c00 = cell(i0[0], i0[1], i0[2])[c] * (1 - f[0]) + cell(i1[0], i0[1], i0[2])[c] * f[0];
                    float c10 = cell(i0[0], i1[1], i0[2])[c] * (1 - f[0]) + cell(i1[0], i1[1], i0[2])[c] * f[0];
                    float c01 = cell(i0[0], i0[1], i1[2])[c] * (1 - f[0]) + cell(i1[0], i0[1], i1[2])[c] * f[0];
                    float c11 = cell(i0[0], i1[1], i1[2])[c] * (1 - f[0]) + cell(i1[0], i1[1], i1[2])[c] * f[0];
                    float c0 = c00 * (1 - f[1]) + c10 * f[1];
                    float c1 = c01 * (1 - f[1]) + c11 * f[1];
                    d[x][c] = c0 * (1 - f[2]) + c1 * f[2];
                }
            }
        }
    });
    return out;
}

cv::Mat photoEffectFade(const cv::Mat& linearSrc, const ColorCube& fadeTable) {
    const auto& table = encodeTable();
    cv::Mat display = perElement(linearSrc, [&](float v) { return encodeClamped(v, table); });
    return colorCube(display, fadeTable);
}

ImagePtr render(const cv::Mat& working, bool encodeSRGB) {
    if (working.empty() || working.depth() != CV_32F) return nullptr;
    cv::Mat out8(working.size(), CV_8UC(working.channels()));
    const auto& table = encodeTable();
    const int width = working.cols * working.channels();
    cv::parallel_for_(cv::Range(0, working.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const float* s = working.ptr<float>(y);
            uint8_t* d = out8.ptr<uint8_t>(y);
            for (int x = 0; x < width; ++x) {
                float v = encodeSRGB ? encodeClamped(s[x], table) : std::clamp(std::isnan(s[x]) ? 0.0f : s[x], 0.0f, 1.0f);
                d[x] = uint8_t(std::lround(v * 255.0f));
            }
        }
    });
    return Image::fromMat(std::move(out8));
}

}  // namespace coreimage
