// A reviewer's tool for trying the iCloud switch on real homes, since the
// settings list that holds the switch is not built yet:
//   icloud_switch_tool --home H --icloud C [--doc NAME:PAGES]... on|off
// Documents given with --doc are saved first (top level, real page images);
// then the switch turns on or off as the settings list will do it, and the
// tool waits for the page copies to finish.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "sync/VQiCloudContainerDrive.h"
#include "sync/VQiCloudSync.h"

int main(int argc, char** argv) {
    std::string home, icloud, mode;
    std::vector<std::string> docs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--home" && i + 1 < argc) home = argv[++i];
        else if (a == "--icloud" && i + 1 < argc) icloud = argv[++i];
        else if (a == "--doc" && i + 1 < argc) docs.push_back(argv[++i]);
        else mode = a;
    }
    if (home.empty() || icloud.empty() || (mode != "on" && mode != "off")) {
        std::cerr << "usage: icloud_switch_tool --home H --icloud C [--doc NAME:PAGES]... on|off\n";
        return 2;
    }
    foundation::AppPaths::setHome(home);
    foundation::files::createDirectories(icloud);
    cloud::ICloudContainer::setContainerPath(std::filesystem::path(icloud));
    DataManager::setICloudContainerPath(icloud);
    VQiCloudDrive::install(std::make_shared<VQiCloudContainerDrive>());
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    if (!VQUserDefaults::HasDataforkey("MUUIDStr"))
        VQUserDefaults::SaveData(foundation::Value(foundation::makeUUIDString()), "MUUIDStr");
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kMirroringEventChangedNotification, [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });
    auto dm = DataManager::shareInstance();
    for (const auto& spec : docs) {
        auto colon = spec.rfind(':');
        std::string name = spec.substr(0, colon);
        int pages = colon == std::string::npos ? 1 : std::stoi(spec.substr(colon + 1));
        auto d = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        d->setDocPk(VQUserClass::getUniqueUUID());
        d->setDocFk("");
        d->setName(name);
        d->setIsSave(true);
        d->setCreateDate(foundation::Clock::now());
        d->setModifyDate(foundation::Clock::now());
        dm->save();
        for (int p = 1; p <= pages; ++p) {
            cv::Mat m(400, 300, CV_8UC3, cv::Scalar(40 * p % 255, 120, 200));
            auto bytes = coreimage::Image::fromMat(m)->jpegData(0.9);
            auto f = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, d, bytes, true, p);
            if (!f) return 1;
            f->setFilePk(VQUserClass::getUniqueUUID());
            f->setFileFk(d->docPk());
            f->setFile_doc(d);
            f->setIsSave(true);
            f->setModifyDate(foundation::Clock::now());
            dm->save();
        }
        std::cout << "saved " << name << " " << d->docPk() << " with " << pages << " page(s)\n";
    }
    dm->context();  // the mirrored store opens and reads the other devices' journals
    if (!VQiCloudSync::switchiCloud(mode == "on")) {
        std::cerr << "the iCloud container cannot be reached\n";
        return 1;
    }
    foundation::drainForTests(120);
    std::cout << "iCloudIsOn " << VQUserDefaults::GetDataforKey("iCloudIsOn").asString() << "\n";
    cloud::MirroredStoreJournal::detach();
    return 0;
}
