// Renders the hard page photos of tests/fixtures/hard-photos: a page of text
// in perspective on a folded sheet with a shadow along the fold, on a brightly
// coloured folder, pinned among dark photos on a board, and curled at its
// corners; each with camera-like blur and noise. Writes the JPEGs (540 x 960)
// and corners.txt (corners in 1080 x 1920 pixels, top-left, top-right,
// bottom-right, bottom-left) into the folder given.
//
//   make_hard_photos OUTPUT_DIR

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const cv::Size kFrame(1080, 1920);  // rendered at this size, stored at half
const cv::Size kPage(900, 1273);    // A4 proportions

using Corners = std::array<cv::Point2f, 4>;

const char* const kWords[] = {"invoice", "total", "the", "page", "of", "scanned", "paper", "date", "amount",
                              "received", "with", "thanks", "account", "number", "for", "and", "service",
                              "payment", "due", "notes", "reference", "order", "delivery", "item"};

// A white page with text: a heading and lines, in one column of the given
// share of the page's width (1: the full width between the margins).
cv::Mat textPage(cv::RNG& rng, double column, bool rules) {
    cv::Mat page(kPage, CV_8UC3, cv::Scalar(246, 247, 248));
    const int margin = 80, left = margin, right = int(margin + (kPage.width - 2 * margin) * column);
    cv::putText(page, "REPORT " + std::to_string(rng.uniform(10, 99)), {left, 150}, cv::FONT_HERSHEY_DUPLEX, 1.6,
                cv::Scalar(30, 30, 30), 3, cv::LINE_AA);
    for (int y = 230; y < kPage.height - margin; y += 38) {
        if (rng.uniform(0, 9) == 0) continue;  // paragraph break
        int x = left;
        while (true) {
            const std::string w = kWords[rng.uniform(0, int(std::size(kWords)))];
            const int width = cv::getTextSize(w, cv::FONT_HERSHEY_SIMPLEX, 0.85, 2, nullptr).width;
            if (x + width > right) break;
            cv::putText(page, w, {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.85, cv::Scalar(40, 40, 45), 2, cv::LINE_AA);
            x += width + 16;
        }
        if (rules && rng.uniform(0, 6) == 0) cv::line(page, {left, y + 12}, {right, y + 12}, cv::Scalar(90, 90, 90), 2);
    }
    return page;
}

// A point of the page (u, v in 0..1) moved by `bend` (in page units) and
// then put in perspective onto the corners.
struct PagePlacement {
    cv::Matx33d homography;  // unit square -> frame
    std::function<cv::Point2d(double u, double v)> bend;  // displacement in page units

    cv::Point2d project(cv::Point2d uv) const {
        const cv::Vec3d p = homography * cv::Vec3d(uv.x, uv.y, 1);
        return {p[0] / p[2], p[1] / p[2]};
    }
    cv::Point2d at(double u, double v) const { return project(cv::Point2d(u, v) + (bend ? bend(u, v) : cv::Point2d())); }
};

PagePlacement placement(const Corners& corners) {
    const cv::Point2f unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    PagePlacement p;
    p.homography = cv::Matx33d(cv::getPerspectiveTransform(unit, corners.data()));
    return p;
}

// Lays the page onto the frame (float BGR, 0..255), shaded by `shade` (a
// factor for each page point), with a soft shadow on the background under
// it. Returns the page's corners in the frame.
Corners layPage(cv::Mat& frame, const cv::Mat& page, const PagePlacement& where,
                const std::function<double(double u, double v)>& shade) {
    const cv::Matx33d inverse = where.homography.inv();
    cv::Mat mapX(frame.size(), CV_32F), mapY(frame.size(), CV_32F), cover(frame.size(), CV_32F);
    for (int y = 0; y < frame.rows; ++y) {
        for (int x = 0; x < frame.cols; ++x) {
            // The page point that lands here: the perspective undone, then the
            // bend taken back by a few fixed-point steps.
            const cv::Vec3d q = inverse * cv::Vec3d(x, y, 1);
            const cv::Point2d flat(q[0] / q[2], q[1] / q[2]);
            cv::Point2d uv = flat;
            for (int k = 0; where.bend && k < 4; ++k) uv = flat - where.bend(uv.x, uv.y);
            mapX.at<float>(y, x) = float(uv.x * (kPage.width - 1));
            mapY.at<float>(y, x) = float(uv.y * (kPage.height - 1));
            // Coverage with a one-pixel soft edge.
            const double du = std::min(uv.x, 1 - uv.x) * kPage.width, dv = std::min(uv.y, 1 - uv.y) * kPage.height;
            cover.at<float>(y, x) = float(std::clamp(std::min(du, dv) + 0.5, 0.0, 1.0));
        }
    }
    cv::Mat pageF, warped;
    page.convertTo(pageF, CV_32FC3);
    cv::remap(pageF, warped, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // Shadow: the covered area, blurred and moved down-right, darkens the background.
    cv::Mat shadow;
    cv::GaussianBlur(cover, shadow, cv::Size(0, 0), 9);
    cv::Mat moved;
    cv::warpAffine(shadow, moved, cv::Matx23f(1, 0, 6, 0, 1, 10), frame.size());
    for (int y = 0; y < frame.rows; ++y) {
        auto* f = frame.ptr<cv::Vec3f>(y);
        const auto* w = warped.ptr<cv::Vec3f>(y);
        for (int x = 0; x < frame.cols; ++x) {
            const float c = cover.at<float>(y, x);
            f[x] *= 1.0f - 0.35f * moved.at<float>(y, x);
            if (c <= 0) continue;
            const float s = shade ? float(shade(mapX.at<float>(y, x) / (kPage.width - 1),
                                                mapY.at<float>(y, x) / (kPage.height - 1)))
                                  : 1.0f;
            f[x] = f[x] * (1 - c) + w[x] * (s * c);
        }
    }
    return {cv::Point2f(where.at(0, 0)), cv::Point2f(where.at(1, 0)), cv::Point2f(where.at(1, 1)),
            cv::Point2f(where.at(0, 1))};
}

// Backgrounds, float BGR.
cv::Mat desk(cv::RNG& rng, cv::Scalar tone) {
    cv::Mat bg(kFrame, CV_32FC3);
    const double phase = rng.uniform(0.0, 6.0);
    for (int y = 0; y < bg.rows; ++y) {
        const double grain = 10 * std::sin(y * 0.09 + phase) + 5 * std::sin(y * 0.031 + 2 * phase);
        for (int x = 0; x < bg.cols; ++x) {
            const double light = 0.85 + 0.3 * x / bg.cols;
            bg.at<cv::Vec3f>(y, x) = cv::Vec3f(float((tone[0] + grain) * light), float((tone[1] + grain) * light),
                                               float((tone[2] + grain) * light));
        }
    }
    return bg;
}

cv::Mat cork(cv::RNG& rng) {
    cv::Mat speck(kFrame, CV_32F);
    rng.fill(speck, cv::RNG::NORMAL, 0, 30);
    cv::GaussianBlur(speck, speck, cv::Size(0, 0), 2.5);
    cv::Mat bg(kFrame, CV_32FC3);
    for (int y = 0; y < bg.rows; ++y)
        for (int x = 0; x < bg.cols; ++x) {
            const float s = speck.at<float>(y, x);
            bg.at<cv::Vec3f>(y, x) = cv::Vec3f(70 + s * 0.6f, 115 + s * 0.8f, 160 + s);
        }
    return bg;
}

// A dark photo print: a night sky, a dim room; blobs in dark colours, with
// or without a white border.
void darkPrint(cv::Mat& frame, const Corners& at, cv::RNG& rng, bool border) {
    cv::Mat print(600, 800, CV_8UC3, cv::Scalar(rng.uniform(15, 45), rng.uniform(15, 40), rng.uniform(10, 35)));
    for (int i = 0; i < 12; ++i)
        cv::circle(print, {rng.uniform(0, 800), rng.uniform(0, 600)}, rng.uniform(20, 120),
                   cv::Scalar(rng.uniform(20, 90), rng.uniform(20, 80), rng.uniform(10, 70)), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(print, print, cv::Size(0, 0), 6);
    if (border) cv::rectangle(print, {0, 0}, {799, 599}, cv::Scalar(235, 235, 232), 24);
    PagePlacement where = placement(at);
    const cv::Point2f src[4] = {{0, 0}, {800, 0}, {800, 600}, {0, 600}};
    cv::Mat T = cv::getPerspectiveTransform(src, at.data());
    cv::Mat printF, warped, mask;
    print.convertTo(printF, CV_32FC3);
    cv::warpPerspective(printF, warped, T, frame.size(), cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(600, 800, CV_32F, cv::Scalar(1)), mask, T, frame.size(), cv::INTER_LINEAR);
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const float m = mask.at<float>(y, x);
            if (m > 0) frame.at<cv::Vec3f>(y, x) = frame.at<cv::Vec3f>(y, x) * (1 - m) + warped.at<cv::Vec3f>(y, x) * m;
        }
}

// A quadrilateral folder or print: the page's outline moved and grown.
Corners around(const Corners& c, float grow, cv::Point2f shift) {
    const cv::Point2f centre = 0.25f * (c[0] + c[1] + c[2] + c[3]);
    Corners out;
    for (int i = 0; i < 4; ++i) out[size_t(i)] = centre + (c[size_t(i)] - centre) * grow + shift;
    return out;
}

void fillQuad(cv::Mat& frame, const Corners& c, cv::Scalar colour) {
    std::vector<cv::Point> poly;
    for (const auto& p : c) poly.emplace_back(int(std::lround(p.x * 16)), int(std::lround(p.y * 16)));
    cv::fillConvexPoly(frame, poly, colour, cv::LINE_AA, 4);
}

// A checked cloth (gingham) under the page, seen in perspective: bands of
// the cloth's colour across and down, darker where they cross, with the
// weave's fine grain. Many of its squares are four-cornered outlines.
cv::Mat gingham(cv::RNG& rng, cv::Scalar colour, double square) {
    const cv::Point2f flat[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const cv::Point2f seen[4] = {{float(rng.uniform(-220, -120)), float(rng.uniform(-160, -60))},
                                 {float(kFrame.width + rng.uniform(120, 220)), float(rng.uniform(-160, -60))},
                                 {float(kFrame.width + rng.uniform(20, 90)), float(kFrame.height + rng.uniform(20, 90))},
                                 {float(rng.uniform(-90, -20)), float(kFrame.height + rng.uniform(20, 90))}};
    const cv::Matx33d toCloth = cv::Matx33d(cv::getPerspectiveTransform(seen, flat));
    cv::Mat grain(kFrame, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0, 9);
    cv::GaussianBlur(grain, grain, cv::Size(0, 0), 0.8);
    const double turn = rng.uniform(-0.15, 0.15), c = std::cos(turn), s = std::sin(turn);
    cv::Mat bg(kFrame, CV_32FC3);
    for (int y = 0; y < bg.rows; ++y)
        for (int x = 0; x < bg.cols; ++x) {
            const cv::Vec3d q = toCloth * cv::Vec3d(x, y, 1);
            const double u = (q[0] * c - q[1] * s) / q[2] * 1000 / square, v = (q[0] * s + q[1] * c) / q[2] * 1000 / square;
            const int bands = int(std::fmod(std::floor(u) + 1e4, 2.0) == 0) + int(std::fmod(std::floor(v) + 1e4, 2.0) == 0);
            const double light = bands == 0 ? 1.0 : bands == 1 ? 0.62 : 0.3;
            const float g = grain.at<float>(y, x);
            cv::Vec3f px;
            for (int k = 0; k < 3; ++k) px[k] = float(250 - (250 - colour[k]) * (1 - light) / 0.7 + g);
            bg.at<cv::Vec3f>(y, x) = px;
        }
    return bg;
}

// Tiles of stone: squares a little uneven in tone, between grout lines.
cv::Mat tiles(cv::RNG& rng, int tile) {
    cv::Mat bg(kFrame, CV_32FC3, cv::Scalar(0, 0, 0));
    const cv::Scalar base(rng.uniform(120, 170), rng.uniform(130, 175), rng.uniform(140, 185));
    for (int ty = -tile; ty < kFrame.height + tile; ty += tile)
        for (int tx = -tile; tx < kFrame.width + tile; tx += tile) {
            const double tone = rng.uniform(-25.0, 25.0);
            cv::rectangle(bg, cv::Rect(tx + 4, ty + 4, tile - 8, tile - 8),
                          cv::Scalar(base[0] + tone, base[1] + tone, base[2] + tone), cv::FILLED);
        }
    cv::Mat speck(kFrame, CV_32FC3);
    rng.fill(speck, cv::RNG::NORMAL, 0, 10);
    cv::GaussianBlur(speck, speck, cv::Size(0, 0), 1.5);
    bg += speck;
    cv::Mat tilted;
    cv::warpAffine(bg, tilted, cv::getRotationMatrix2D({kFrame.width / 2.0f, kFrame.height / 2.0f}, rng.uniform(-8.0, 8.0), 1.12),
                   kFrame, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return tilted;
}

// A room behind a page held up: shelves, books and a window, in blocks of
// many tones.
cv::Mat room(cv::RNG& rng) {
    cv::Mat bg(kFrame, CV_32FC3, cv::Scalar(rng.uniform(60, 110), rng.uniform(70, 110), rng.uniform(80, 120)));
    for (int i = 0; i < 70; ++i) {
        const int w = rng.uniform(20, 160), h = rng.uniform(60, 420), x = rng.uniform(-100, kFrame.width), y = rng.uniform(-100, kFrame.height);
        cv::rectangle(bg, cv::Rect(x, y, w, h), cv::Scalar(rng.uniform(20, 230), rng.uniform(20, 220), rng.uniform(20, 220)),
                      cv::FILLED, cv::LINE_AA);
    }
    cv::GaussianBlur(bg, bg, cv::Size(0, 0), 2.5);  // out of focus behind the page
    return bg;
}

// A hand holding the page at one side: the palm and fingers behind the
// page's edge (drawn before it), the thumb over the page (drawn after).
void handBehind(cv::Mat& frame, cv::Point2f at, cv::Point2f along, cv::Point2f out, cv::Scalar skin) {
    const cv::Point2f palm = at + out * 150;
    cv::ellipse(frame, cv::Point(palm), cv::Size(190, 130), std::atan2(out.y, out.x) * 180 / CV_PI, 0, 360, skin, cv::FILLED, cv::LINE_AA);
    for (int f = -1; f <= 2; ++f) {
        const cv::Point2f base = at + along * float(70 * f) + out * 40;
        cv::line(frame, cv::Point(base), cv::Point(base - out * 120), skin * 0.92, 46, cv::LINE_AA);
    }
    cv::line(frame, cv::Point(palm), cv::Point(palm + out * 500), skin * 0.85, 190, cv::LINE_AA);  // the wrist
}
void thumbOver(cv::Mat& frame, cv::Point2f at, cv::Point2f out, cv::Scalar skin) {
    const cv::Point2f tip = at - out * 95, base = at + out * 90;
    cv::line(frame, cv::Point(base), cv::Point(tip), skin, 58, cv::LINE_AA);
    cv::ellipse(frame, cv::Point(tip), cv::Size(30, 26), std::atan2(out.y, out.x) * 180 / CV_PI, 0, 360, skin * 1.05, cv::FILLED, cv::LINE_AA);
    cv::ellipse(frame, cv::Point(tip - out * 6), cv::Size(14, 12), std::atan2(out.y, out.x) * 180 / CV_PI, 0, 360, skin * 1.12, cv::FILLED, cv::LINE_AA);
}

// Lens blur, vignetting and sensor noise, then half size and JPEG.
void finish(const cv::Mat& frame, cv::RNG& rng, const std::string& file) {
    cv::Mat out;
    cv::GaussianBlur(frame, out, cv::Size(0, 0), rng.uniform(1.0, 1.8));
    const cv::Point2f centre(kFrame.width / 2.0f, kFrame.height / 2.0f);
    const float reach = float(cv::norm(centre));
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const float r = float(cv::norm(cv::Point2f(float(x), float(y)) - centre)) / reach;
            out.at<cv::Vec3f>(y, x) *= 1.0f - 0.25f * r * r;
        }
    cv::Mat noise(out.size(), CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 5);
    out += noise;
    cv::Mat bytes, half;
    out.convertTo(bytes, CV_8UC3);
    cv::resize(bytes, half, cv::Size(kFrame.width / 2, kFrame.height / 2), 0, 0, cv::INTER_AREA);
    cv::imwrite(file, half, {cv::IMWRITE_JPEG_QUALITY, 82});
}

Corners jitter(Corners c, cv::RNG& rng, float amount) {
    for (auto& p : c) p += cv::Point2f(rng.uniform(-amount, amount), rng.uniform(-amount, amount));
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hard_photos OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ofstream corners(dir + "/corners.txt");
    auto record = [&](const std::string& file, const Corners& c) {
        corners << file;
        for (const auto& p : c) corners << ' ' << int(std::lround(p.x)) << ' ' << int(std::lround(p.y));
        corners << '\n';
    };
    const Corners upright{{{150, 330}, {950, 360}, {990, 1520}, {110, 1500}}};

    // A page folded in two and opened again: one half in the fold's shadow,
    // darkest at the fold; the sides bend a little at the fold.
    struct Fold {
        bool across;     // fold across the page (else down its middle)
        double darkest;  // shade at the fold
        cv::Scalar desk;
    };
    const Fold folds[] = {{true, 0.38, {95, 110, 125}}, {false, 0.42, {150, 150, 150}},
                          {true, 0.5, {60, 75, 95}}, {false, 0.35, {110, 125, 135}}};
    for (int i = 0; i < 4; ++i) {
        cv::RNG rng(100 + i);
        const Fold& f = folds[i];
        cv::Mat frame = desk(rng, f.desk);
        PagePlacement where = placement(jitter(upright, rng, 60));
        const double kink = rng.uniform(0.006, 0.012);
        where.bend = [=](double u, double v) {
            const double t = f.across ? v : u, s = f.across ? u : v;
            const double tent = kink * (1 - std::fabs(2 * t - 1)) * (2 * s - 1);
            return f.across ? cv::Point2d(tent, 0) : cv::Point2d(0, tent);
        };
        const double darkest = f.darkest;
        auto shade = [=](double u, double v) {
            const double t = f.across ? v : u;
            if (t < 0.5) return 1.0 - 0.06 * t;  // the lit half
            return darkest + (0.8 - darkest) * std::pow((t - 0.5) * 2, 0.6);
        };
        const std::string file = "fold-shadow-" + std::to_string(i + 1) + ".jpg";
        record(file, layPage(frame, textPage(rng, 1, i % 2 == 0), where, shade));
        finish(frame, rng, dir + "/" + file);
    }

    // A page on a brightly coloured folder on the desk, its text in one
    // narrow column.
    const cv::Scalar folders[] = {{60, 225, 250}, {240, 225, 120}, {200, 150, 250}, {140, 245, 190}};
    for (int i = 0; i < 4; ++i) {
        cv::RNG rng(200 + i);
        cv::Mat frame = desk(rng, i % 2 ? cv::Scalar(170, 170, 165) : cv::Scalar(80, 95, 115));
        const Corners page = jitter(around(upright, 0.86f, {0, 0}), rng, 40);
        fillQuad(frame, jitter(around(page, 1.25f, {float(rng.uniform(-40, 40)), float(rng.uniform(-40, 40))}), rng, 30),
                 folders[i]);
        const std::string file = "coloured-folder-" + std::to_string(i + 1) + ".jpg";
        record(file, layPage(frame, textPage(rng, 0.55, false), placement(page), [](double u, double) { return 0.97 + 0.03 * u; }));
        finish(frame, rng, dir + "/" + file);
    }

    // A page pinned on a cork board among dark photo prints that line up
    // with its sides.
    for (int i = 0; i < 4; ++i) {
        cv::RNG rng(300 + i);
        cv::Mat frame = cork(rng);
        const Corners page = jitter(around(upright, 0.62f, {0, -40}), rng, 25);
        const cv::Point2f across = page[1] - page[0], down = page[3] - page[0];
        const float gap = 0.004f * float(i);
        // Prints down both sides, and in two of the photos above and below too.
        for (int k = 0; k < 2; ++k) {
            const float v0 = k * 0.5f, v1 = v0 + 0.5f;
            darkPrint(frame, {page[0] - across * (0.6f + gap) + down * v0, page[0] - across * gap + down * v0,
                              page[0] - across * gap + down * v1, page[0] - across * (0.6f + gap) + down * v1},
                      rng, i >= 2);
            darkPrint(frame, {page[1] + across * gap + down * v0, page[1] + across * (0.6f + gap) + down * v0,
                              page[1] + across * (0.6f + gap) + down * v1, page[1] + across * gap + down * v1},
                      rng, i >= 2);
        }
        if (i % 2) {
            darkPrint(frame, {page[0] - down * 0.32f, page[1] - down * 0.32f, page[1] - down * gap, page[0] - down * gap}, rng, i >= 2);
            darkPrint(frame, {page[3] + down * gap, page[2] + down * gap, page[2] + down * 0.3f, page[3] + down * 0.3f}, rng, i >= 2);
        }
        const std::string file = "board-with-photos-" + std::to_string(i + 1) + ".jpg";
        const Corners c = layPage(frame, textPage(rng, 1, true), placement(page), {});
        for (int k = 0; k < 2; ++k)  // pins
            cv::circle(frame, cv::Point(c[size_t(k)] + (c[size_t(k) ^ 1] - c[size_t(k)]) * 0.12f + cv::Point2f(0, 25)), 14,
                       cv::Scalar(40, 40, 200), cv::FILLED, cv::LINE_AA);
        record(file, c);
        finish(frame, rng, dir + "/" + file);
    }

    // A page curled at two corners: the corners lift towards the middle, so
    // the sides between them bow out beyond the corners' lines.
    for (int i = 0; i < 4; ++i) {
        cv::RNG rng(400 + i);
        cv::Mat frame = desk(rng, i % 2 ? cv::Scalar(60, 70, 80) : cv::Scalar(120, 100, 85));
        PagePlacement where = placement(jitter(upright, rng, 50));
        const double lift = rng.uniform(0.05, 0.08), bow = rng.uniform(0.03, 0.05);
        const bool bottom = i < 2;
        where.bend = [=](double u, double v) {
            // The edge at v = 1 (or 0) curls: its ends rise; the side at u = 1
            // bows outwards.
            const double edge = bottom ? v : 1 - v, centred = 2 * u - 1;
            const double rise = lift * centred * centred * std::pow(edge, 6);
            return cv::Point2d(bow * std::sin(CV_PI * v) * std::pow(u, 6), bottom ? -rise : rise);
        };
        const std::string file = "curled-page-" + std::to_string(i + 1) + ".jpg";
        record(file, layPage(frame, textPage(rng, 1, i % 2 == 1), where, [&](double u, double v) {
                   const double edge = bottom ? v : 1 - v;
                   return 1.0 - 0.12 * std::pow(edge, 8) - 0.05 * std::pow(u, 8);
               }));
        finish(frame, rng, dir + "/" + file);
    }
    // A page on a checked cloth or on stone tiles: the squares around it
    // are outlines with four corners too, and edges cover the frame.
    for (int i = 0; i < 4; ++i) {
        cv::RNG rng(500 + i);
        const cv::Scalar cloths[] = {{40, 40, 190}, {150, 90, 30}};
        cv::Mat frame = i < 2 ? gingham(rng, cloths[i], i == 0 ? 60 : 90) : tiles(rng, i == 2 ? 150 : 110);
        const Corners page = jitter(around(upright, 0.8f, {0, 0}), rng, 45);
        const std::string file = (i < 2 ? "checked-cloth-" : "stone-tiles-") + std::to_string(i % 2 + 1) + ".jpg";
        record(file, layPage(frame, textPage(rng, 1, i % 2 == 0), placement(page), {}));
        finish(frame, rng, dir + "/" + file);
    }

    // A page held up in one hand in front of a room: the fingers behind
    // its side, the thumb over its edge.
    const cv::Scalar skins[] = {{120, 150, 205}, {80, 110, 160}, {150, 175, 225}};
    for (int i = 0; i < 3; ++i) {
        cv::RNG rng(600 + i);
        cv::Mat frame = room(rng);
        const Corners page = jitter(around(upright, 0.82f, {0, 30}), rng, 50);
        const bool left = i != 1;
        const int a = left ? 3 : 1, b = left ? 0 : 2;  // the held side runs from corner a to corner b
        const float t = float(rng.uniform(0.35, 0.65));
        const cv::Point2f at = page[size_t(a)] + (page[size_t(b)] - page[size_t(a)]) * t;
        const cv::Point2f along = (page[size_t(b)] - page[size_t(a)]) / float(cv::norm(page[size_t(b)] - page[size_t(a)]));
        cv::Point2f out(along.y, -along.x);
        if ((at - 0.25f * (page[0] + page[1] + page[2] + page[3])).dot(out) < 0) out = -out;
        handBehind(frame, at, along, out, skins[i]);
        const std::string file = "held-in-hand-" + std::to_string(i + 1) + ".jpg";
        const Corners c = layPage(frame, textPage(rng, 1, false), placement(page), [](double u, double v) {
            return 0.9 + 0.08 * u - 0.04 * v;  // held up, lit from one side
        });
        thumbOver(frame, at, out, skins[i]);
        record(file, c);
        finish(frame, rng, dir + "/" + file);
    }

    // A page on a desk nearly as light as the paper, lit flat: its edges
    // are a few grey levels, the shadow faint.
    const cv::Scalar lightDesks[] = {{212, 220, 226}, {226, 228, 228}, {200, 214, 222}};
    for (int i = 0; i < 3; ++i) {
        cv::RNG rng(700 + i);
        cv::Mat frame(kFrame, CV_32FC3, lightDesks[i]);
        cv::Mat grain(kFrame, CV_32FC3);
        rng.fill(grain, cv::RNG::NORMAL, 0, 6);
        cv::GaussianBlur(grain, grain, cv::Size(0, 0), 3);
        frame += grain;
        const Corners page = jitter(upright, rng, 55);
        const std::string file = "low-contrast-edges-" + std::to_string(i + 1) + ".jpg";
        record(file, layPage(frame, textPage(rng, 1, i == 1), placement(page), [](double u, double v) {
            return 0.95 + 0.03 * u + 0.02 * v;
        }));
        finish(frame, rng, dir + "/" + file);
    }
    return corners ? 0 : 1;
}
