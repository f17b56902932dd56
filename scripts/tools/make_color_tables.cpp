// Writes the colour tables of the colour and black-and-white filters:
//   colorLUT_qian.png  "Color 1": a light, clean look (brighter mid-tones,
//                      whites pushed to white, colours kept natural)
//   colorLUT_shen.png  "Color 2": a deeper, more saturated look
//   colorLUT_fade.png  the fade look at the end of the black-and-white chain
//                      (blacks lifted a little, whites softened, colour muted)
// Each is a 64-cell cube in 8 x 8 tiles of 64 x 64 pixels (512 x 512):
// cell (r, g, b) is the pixel at x = (b % 8) * 64 + r, y = (b / 8) * 64 + g.
//
// Build and run with scripts/tools/make-color-tables.

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct Rgb { double r, g, b; };

double luma(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

Rgb saturate(Rgb c, double s) {
    double l = luma(c);
    return {l + (c.r - l) * s, l + (c.g - l) * s, l + (c.b - l) * s};
}

Rgb perChannel(Rgb c, const std::function<double(double)>& f) { return {f(c.r), f(c.g), f(c.b)}; }

double smoothstep(double x) { return x * x * (3 - 2 * x); }

Rgb qian(Rgb c) {
    // Levels: paper that is nearly white becomes white, shadows keep depth.
    c = perChannel(c, [](double v) { return std::clamp((v - 0.02) / 0.86, 0.0, 1.0); });
    // Lift the mid-tones (gamma 0.85) for a light, airy page.
    c = perChannel(c, [](double v) { return std::pow(v, 0.85); });
    return saturate(c, 1.08);
}

Rgb shen(Rgb c) {
    // An S-curve for contrast, a slight darkening and strong colour.
    c = perChannel(c, [](double v) { return 0.35 * v + 0.65 * smoothstep(v); });
    c = perChannel(c, [](double v) { return std::pow(v, 1.12); });
    return saturate(c, 1.4);
}

Rgb fade(Rgb c) {
    c = saturate(c, 0.75);
    // Blacks rise to about 0.07, whites settle at about 0.97.
    return perChannel(c, [](double v) { return 0.07 + 0.90 * std::pow(std::clamp(v, 0.0, 1.0), 1.05); });
}

bool write(const std::string& path, Rgb (*look)(Rgb)) {
    const int n = 64, columns = 8;
    cv::Mat img(512, 512, CV_8UC3);
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                Rgb in{r / 63.0, g / 63.0, b / 63.0};
                Rgb out = look(in);
                auto q = [](double v) { return cv::saturate_cast<uchar>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
                int x = (b % columns) * n + r, y = (b / columns) * n + g;
                img.at<cv::Vec3b>(y, x) = cv::Vec3b(q(out.b), q(out.g), q(out.r));  // BGR for the codec
            }
        }
    }
    bool ok = cv::imwrite(path, img, {cv::IMWRITE_PNG_COMPRESSION, 9});
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "resources";
    bool ok = write(dir + "/colorLUT_qian.png", qian) && write(dir + "/colorLUT_shen.png", shen) &&
              write(dir + "/colorLUT_fade.png", fade);
    return ok ? 0 : 1;
}
