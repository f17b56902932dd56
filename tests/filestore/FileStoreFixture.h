#pragma once
// One small library on disk and in the store: a top-level document, a folder
// "Work" with a document, and a sub-folder "Receipts" with a document; every
// document has saved pages with originals and thumbnails.
#include <filesystem>

#include <opencv2/core.hpp>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/VQUserClass.h"
#include "store/VQiCloudDrive.h"
#include "tests/store_records/RecordsFixture.h"

// Records what the file store hands to the iCloud Drive mirror.
struct RecordingDrive : VQiCloudDrive {
    std::vector<std::string> calls;
    void addFileToiCloud(const std::shared_ptr<VqFile>& f, const Done&) override { calls.push_back("add " + f->name()); }
    void handleFileFromiCloud(const std::shared_ptr<VqFile>& f, int t, const foundation::Value&, const Done&) override {
        calls.push_back("file " + std::to_string(t));
    }
    void handleDocFromiCloud(const std::shared_ptr<VqDoc>& d, int t, const foundation::Value&, const Done&) override {
        calls.push_back("doc " + d->name());
    }
    void handleFolderFromiCloud(const std::shared_ptr<VqFolder>& f, int t, const foundation::Value&,
                                const Done&) override {
        calls.push_back("folder " + f->name());
    }
};

class FileStoreFixture : public RecordsFixture {
protected:
    FileStoreFixture() {
        foundation::Clock::useVirtual(foundation::Date{1710495012});  // 2024-03-15 09:30:12 UTC
        foundation::Environment::setTimeZone("UTC");
        foundation::RunLoop::main().bindToCurrentThread();
        VQUserDefaults::SaveData(foundation::Value("DEVICE-1"), "MUUIDStr");
        drive = std::make_shared<RecordingDrive>();
        VQiCloudDrive::install(drive);
        // The store exists from an earlier launch: the sweep trusts only such a store.
        dm()->localcontext();
        reopen();
    }
    ~FileStoreFixture() override {
        VQiCloudDrive::install(nullptr);
        foundation::RunLoop::main().reset();
        foundation::Clock::useReal();
        foundation::Environment::reset();
    }

    static std::vector<std::uint8_t> jpeg(int w = 200, int h = 300) {
        cv::Mat m(h, w, CV_8UC3, cv::Scalar(200, 100, 50));
        return coreimage::Image::fromMat(m)->jpegData(0.9);
    }

    std::shared_ptr<VqFolder> folder(const std::string& name, const std::shared_ptr<VqFolder>& parent = nullptr) {
        auto f = insert<VqFolder>();
        f->setFolderPk(VQUserClass::getUniqueUUID());
        f->setName(name);
        f->setIsSave(true);
        if (parent) {
            f->setFolderFk(parent->folderPk());
            f->setFather_folder(parent);
        }
        dm()->save();
        foundation::files::createDirectories(f->folderPath());
        return f;
    }

    std::shared_ptr<VqDoc> doc(const std::string& name, const std::shared_ptr<VqFolder>& in = nullptr,
                               bool saved = true) {
        auto d = insert<VqDoc>();
        d->setDocPk(VQUserClass::getUniqueUUID());
        d->setName(name);
        d->setIsSave(saved);
        if (in) {
            d->setDocFk(in->folderPk());
            d->setDoc_folder(in);
        }
        dm()->save();
        return d;
    }

    std::shared_ptr<VqFile> page(const std::shared_ptr<VqDoc>& d, std::int64_t order, bool saved = true) {
        auto f = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), d, jpeg(400, 600), true, order);
        if (!f) return nullptr;
        f->setFilePk(VQUserClass::getUniqueUUID());
        f->setFileFk(d->docPk());
        f->setFile_doc(d);
        f->setIsSave(saved);
        dm()->save();
        return f;
    }

    void buildTree() {
        top = doc("Top");
        work = folder("Work");
        receipts = folder("Receipts", work);
        workDoc = doc("Plan", work);
        receiptDoc = doc("Taxi", receipts);
        for (auto& d : {top, workDoc, receiptDoc}) {
            page(d, 1);
            foundation::RunLoop::main().advance(1);
            page(d, 2);
        }
    }

    // A library started afresh as an earlier launch left it: the store made
    // (so the sweep trusts it), then buildTree's folders, documents and pages.
    void freshTree() {
        std::filesystem::remove_all(home.documents());
        reopen();
        dm()->localcontext();
        reopen();
        buildTree();
    }

    static bool exists(const std::string& p) { return !p.empty() && foundation::files::exists(p); }

    std::shared_ptr<RecordingDrive> drive;
    std::shared_ptr<VqDoc> top, workDoc, receiptDoc;
    std::shared_ptr<VqFolder> work, receipts;
};
