#include "export/PdfWriter.h"

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <libdeflate.h>
#include <opencv2/core.hpp>
#include <unistd.h>

#include "platform/foundation/Files.h"

namespace {

// A number as PDF writes it: fixed point (PDF has no exponents), no
// trailing zeros.
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::vector<std::uint8_t> deflated(const cv::Mat& plane) {
    const auto* data = plane.isContinuous() ? plane.data : nullptr;
    cv::Mat copy;
    if (!data) {
        copy = plane.clone();
        data = copy.data;
    }
    const std::size_t size = plane.total() * plane.elemSize();
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> z(libdeflate_alloc_compressor(6),
                                                                              libdeflate_free_compressor);
    if (!z) return {};
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(z.get(), size));
    out.resize(libdeflate_zlib_compress(z.get(), data, size, out.data(), out.size()));
    return out;
}

}  // namespace

PdfWriter::~PdfWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool PdfWriter::open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok_ = fd_ >= 0;
    offset_ = 0;
    offsets_.assign(2, 0);  // the catalog and the page tree, written by finish()
    pages_.clear();
    // The binary comment tells transfer tools that the file is not text.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    return ok_;
}

void PdfWriter::write(const void* bytes, std::size_t size) {
    if (!ok_ || size == 0) return;
    ok_ = foundation::files::writeAll(fd_, bytes, size);
    offset_ += size;
}

std::uint32_t PdfWriter::beginObject() {
    offsets_.push_back(offset_);
    const auto n = static_cast<std::uint32_t>(offsets_.size());
    write(std::to_string(n) + " 0 obj\n");
    return n;
}

void PdfWriter::writeStream(const std::string& dictionary, const std::uint8_t* bytes, std::size_t size) {
    write("<< " + dictionary + " /Length " + std::to_string(size) + " >>\nstream\n");
    write(bytes, size);
    write("\nendstream\nendobj\n");
}

std::uint32_t PdfWriter::writeImage(const Picture& picture) {
    const std::string size = "/Width " + std::to_string(picture.width) + " /Height " + std::to_string(picture.height);
    if (!picture.jpeg.empty()) {
        const std::uint32_t n = beginObject();
        writeStream("/Type /XObject /Subtype /Image " + size + " /ColorSpace " +
                        (picture.components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                        " /BitsPerComponent 8 /Filter /DCTDecode",
                    picture.jpeg.data(), picture.jpeg.size());
        return n;
    }
    std::uint32_t mask = 0;
    cv::Mat rgb = picture.pixels;
    if (picture.pixels.channels() == 4) {
        cv::Mat planes[2] = {cv::Mat(picture.pixels.size(), CV_8UC3), cv::Mat(picture.pixels.size(), CV_8UC1)};
        const int pairs[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(&picture.pixels, 1, planes, 2, pairs, 4);
        rgb = planes[0];
        auto alpha = deflated(planes[1]);
        mask = beginObject();
        writeStream("/Type /XObject /Subtype /Image " + size +
                        " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                    alpha.data(), alpha.size());
    }
    auto colour = deflated(rgb);
    const std::uint32_t n = beginObject();
    writeStream("/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8" +
                    (mask ? " /SMask " + std::to_string(mask) + " 0 R" : std::string()) + " /Filter /FlateDecode",
                colour.data(), colour.size());
    return n;
}

bool PdfWriter::addPage(const Picture& picture, double w, double h) {
    if (!ok_) return false;
    const bool drawn = picture.width > 0 && picture.height > 0 && (!picture.jpeg.empty() || !picture.pixels.empty());
    std::uint32_t image = drawn ? writeImage(picture) : 0;

    // The page in white, then the picture scaled down to the page's width or
    // height when it does not fit (never enlarged), centred.
    std::string content = "1 1 1 rg 0 0 " + number(w) + " " + number(h) + " re f\n";
    if (image) {
        double iw = picture.width, ih = picture.height;
        if (iw > w || ih > h) {
            if (iw / ih > w / h) {
                ih = w * ih / iw;
                iw = w;
            } else {
                iw = h * iw / ih;
                ih = h;
            }
        }
        content += "q " + number(iw) + " 0 0 " + number(ih) + " " + number((w - iw) * 0.5) + " " +
                   number((h - ih) * 0.5) + " cm /Im0 Do Q\n";
    }
    const std::uint32_t contents = beginObject();
    writeStream("", reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

    const std::uint32_t page = beginObject();
    std::string resources = image ? " /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >>" : "";
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(w) + " " + number(h) + "]" + resources +
          " /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n");
    pages_.push_back(page);
    return ok_;
}

bool PdfWriter::finish() {
    if (fd_ < 0) return false;
    offsets_[0] = offset_;
    write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets_[1] = offset_;
    std::string kids;
    for (auto p : pages_) kids += (kids.empty() ? "" : " ") + std::to_string(p) + " 0 R";
    write("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n");

    const std::uint64_t xref = offset_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (auto o : offsets_) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
        table += entry;
    }
    table += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    write(table);
    if (::close(fd_) != 0) ok_ = false;
    fd_ = -1;
    return ok_;
}
