#pragma once
// A synthetic photo of a page: a rendered text page (black text on white)
// warped onto a textured, unevenly lit background with known corners, then
// slightly blurred and noisy like a camera picture. RGB order.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <string>

namespace synthetic {

struct Page {
    cv::Mat rgb;         // the flat page, CV_8UC3
    cv::Mat textMask;    // 255 where ink was drawn
};

inline Page textPage(cv::Size size = {850, 1100}, int lines = 22) {
    Page p;
    p.rgb = cv::Mat(size, CV_8UC3, cv::Scalar(250, 250, 248));
    p.textMask = cv::Mat::zeros(size, CV_8UC1);
    const std::string words[] = {"Lumadoc scans paper", "pages into clean", "documents: THE QUICK",
                                 "brown fox jumps", "over 12 lazy dogs."};
    const double scale = size.width / 850.0;
    for (int i = 0; i < lines; ++i) {
        std::string text = words[i % 5] + " " + words[(i + 2) % 5];
        cv::Point at(int(60 * scale), int((90 + i * 44) * scale));
        cv::putText(p.textMask, text, at, cv::FONT_HERSHEY_SIMPLEX, 0.95 * scale, cv::Scalar(255),
                    std::max(2, int(2.5 * scale)), cv::LINE_AA);
    }
    p.rgb.setTo(cv::Scalar(20, 20, 25), p.textMask > 128);
    return p;
}

struct Photo {
    cv::Mat rgb;                          // CV_8UC3
    std::array<cv::Point2f, 4> corners;   // page corners: TL, TR, BR, BL
    Page page;
};

// A photo of `size` with the page warped to `corners` (TL, TR, BR, BL).
inline Photo photo(cv::Size size, std::array<cv::Point2f, 4> corners, unsigned seed = 7,
                   cv::Size pageSize = {850, 1100}) {
    Photo ph;
    ph.corners = corners;
    ph.page = textPage(pageSize);
    cv::RNG rng(seed);
    // Dark wood-like background: horizontal grain, a light gradient, noise.
    cv::Mat bg(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        double grain = 12 * std::sin(y * 0.21) + 6 * std::sin(y * 0.053 + 1.3);
        for (int x = 0; x < size.width; ++x) {
            double light = 70 + 40.0 * x / size.width + grain;
            bg.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(light * 1.2), cv::saturate_cast<uchar>(light * 0.9),
                                               cv::saturate_cast<uchar>(light * 0.6));
        }
    }
    const cv::Point2f src[4] = {{0, 0}, {float(pageSize.width), 0}, {float(pageSize.width), float(pageSize.height)},
                                {0, float(pageSize.height)}};
    cv::Mat T = cv::getPerspectiveTransform(src, corners.data());
    cv::Mat warped, mask;
    cv::warpPerspective(ph.page.rgb, warped, T, size, cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(pageSize, CV_8UC1, cv::Scalar(255)), mask, T, size, cv::INTER_LINEAR);
    // Page shaded a little towards one side, as under a lamp.
    cv::Mat shade(size, CV_32FC3);
    for (int x = 0; x < size.width; ++x) shade.col(x).setTo(cv::Scalar::all(0.8 + 0.2 * x / size.width));
    cv::Mat warpedF, bgF, maskF;
    warped.convertTo(warpedF, CV_32FC3);
    warpedF = warpedF.mul(shade);
    bg.convertTo(bgF, CV_32FC3);
    cv::Mat m3;
    cv::Mat planes[] = {mask, mask, mask};
    cv::merge(planes, 3, m3);
    m3.convertTo(maskF, CV_32FC3, 1.0 / 255);
    cv::Mat out = warpedF.mul(maskF) + bgF.mul(cv::Scalar::all(1.0) - maskF);
    cv::Mat noise(size, CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    out += noise;
    out.convertTo(ph.rgb, CV_8UC3);
    cv::GaussianBlur(ph.rgb, ph.rgb, cv::Size(3, 3), 0.7);
    return ph;
}

inline Photo standardPhoto(cv::Size size = {1600, 1200}) {
    const float sx = size.width / 1600.0f, sy = size.height / 1200.0f;
    return photo(size, {cv::Point2f(520 * sx, 140 * sy), cv::Point2f(1130 * sx, 190 * sy),
                        cv::Point2f(1180 * sx, 1060 * sy), cv::Point2f(470 * sx, 1010 * sy)});
}

}  // namespace synthetic
