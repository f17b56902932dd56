// Image checks of the road test:
//   road_image_check same REFERENCE SHOT [MAX_MEAN]
//     the screenshot matches the kept reference loosely: same size, and the
//     mean grey difference of the two pictures shrunk eightfold stays under
//     MAX_MEAN (default 12 of 255), so dates, clocks and anti-aliasing pass
//     but another screen does not;
//   road_image_check bw PAGE
//     the page is black and white: at least 90 % of its pixels lie within 40
//     of black or white;
//   road_image_check differ A B [MIN_MEAN]
//     the two pictures differ: mean difference above MIN_MEAN (default 12:
//     not the same screen; a small figure asks only for a visible change).
// Prints the measured figure; exit status 0 when the check holds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat grey(const std::string& path) {
    cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (m.empty()) std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return m;
}

// Mean grey difference of two same-sized pictures shrunk eightfold; -1 when
// they cannot be compared.
double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty()) return -1;
    if (a.size() != b.size()) {
        std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a.cols, a.rows, b.cols, b.rows);
        return -1;
    }
    cv::Mat sa, sb, d;
    const cv::Size small(std::max(1, a.cols / 8), std::max(1, a.rows / 8));
    cv::resize(a, sa, small, 0, 0, cv::INTER_AREA);
    cv::resize(b, sb, small, 0, 0, cv::INTER_AREA);
    cv::absdiff(sa, sb, d);
    return cv::mean(d)[0];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "same" || mode == "differ") && argc >= 4) {
        double limit = argc > 4 ? std::atof(argv[4]) : 12.0;
        double d = meanDifference(grey(argv[2]), grey(argv[3]));
        std::printf("mean difference %.2f\n", d);
        if (d < 0) return 2;
        return (mode == "same" ? d <= limit : d > limit) ? 0 : 1;
    }
    if (mode == "bw" && argc >= 3) {
        cv::Mat m = grey(argv[2]);
        if (m.empty()) return 2;
        cv::Mat dark = m <= 40, light = m >= 215;
        double share = double(cv::countNonZero(dark) + cv::countNonZero(light)) / double(m.total());
        std::printf("black or white %.3f\n", share);
        return share >= 0.90 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: road_image_check same REF SHOT [MAX] | differ A B [MIN] | bw PAGE\n");
    return 2;
}
