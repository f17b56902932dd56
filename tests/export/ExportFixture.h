#pragma once
// A library made through the file store with real JPEG page files, and small
// readers for what an export wrote.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "export/VQPublicPDF.h"
#include "export/VQShareStaging.h"
#include "tests/export/PdfFacts.h"
#include "tests/filestore/FileStoreFixture.h"

class ExportFixture : public FileStoreFixture {
protected:
    // A JPEG of w x h pixels with some structure (so that compression has work to do).
    static std::vector<std::uint8_t> photo(int w, int h, double quality = 0.95, int seed = 1) {
        cv::Mat m(h, w, CV_8UC3);
        cv::RNG rng(seed);
        rng.fill(m, cv::RNG::UNIFORM, cv::Scalar(0, 0, 0), cv::Scalar(255, 255, 255));
        cv::GaussianBlur(m, m, cv::Size(5, 5), 0);
        cv::rectangle(m, cv::Rect(w / 4, h / 4, w / 2, h / 2), cv::Scalar(250, 250, 240), cv::FILLED);
        return coreimage::Image::fromMat(m)->jpegData(quality);
    }

    // A saved page of the document with these bytes as its page file.
    std::shared_ptr<VqFile> pageWith(const std::shared_ptr<VqDoc>& d, std::int64_t order,
                                      const std::vector<std::uint8_t>& bytes) {
        auto f = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, d, bytes, false, order);
        if (!f) return nullptr;
        f->setFilePk(VQUserClass::getUniqueUUID());
        f->setFileFk(d->docPk());
        f->setFile_doc(d);
        f->setIsSave(true);
        dm()->save();
        foundation::RunLoop::main().advance(1);  // the next page gets another time in its name
        return f;
    }

    std::shared_ptr<VqDoc> docWithPages(const std::string& name, int pages,
                                        const std::shared_ptr<VqFolder>& in = nullptr, int w = 300, int h = 400) {
        auto d = doc(name, in);
        d->setCreateDate(foundation::Clock::now());
        dm()->save();
        for (int i = 1; i <= pages; ++i) pageWith(d, i, photo(w, h, 0.95, i));
        return d;
    }

    static std::string staging() { return VQUserClass::shareFolderPath(); }  // made when asked for
    static bool stagingExists() { return foundation::files::exists(VQUserClass::MainFilePath() + "/Lumadoc_share"); }

    // Every file below a folder, as paths relative to it, sorted.
    static std::vector<std::string> tree(const std::string& root) {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            out.push_back(std::filesystem::relative(it->path(), root).string() + (it->is_directory() ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::vector<std::uint8_t> bytes(const std::string& path) {
        return foundation::files::readBytes(path, 1 << 30).value_or(std::vector<std::uint8_t>{});
    }

    static std::string name(const std::string& path) { return std::filesystem::path(path).filename().string(); }
};
