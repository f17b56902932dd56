// A transfer server over a small seeded library, for the browser test of the
// page: a temporary home with Starred, a folder and a document named like
// markup, with one page. Prints "PORT <n>", "HOME <dir>" and "PAGE <path>",
// then serves until its standard input closes.
#include <cstdio>
#include <iostream>
#include <thread>

#include <opencv2/core.hpp>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/VQWebTransferServer.h"
#include "tests/support/TempHome.h"

int main(int argc, char** argv) {
    if (argc > 1) foundation::Bundle::setMainPath(argv[1]);
    testsupport::TempDir home;
    foundation::AppPaths::setHome(home.path());
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    VQUserDefaults::SaveData(foundation::Value("WEB-FIXTURE"), "MUUIDStr");
    auto dm = DataManager::shareInstance();
    auto starred = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
    starred->setFolderPk("7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4");
    starred->setFolderFk("");
    starred->setName("Starred");
    auto work = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
    work->setFolderPk(VQUserClass::getUniqueUUID());
    work->setFolderFk("");
    work->setName("Work");
    auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
    doc->setDocPk(VQUserClass::getUniqueUUID());
    doc->setDocFk("");
    doc->setName("<img src=x onerror=alert(1)>");
    doc->setIsSave(true);
    dm->save();
    cv::Mat m(160, 120, CV_8UC3, cv::Scalar(200, 100, 50));
    auto bytes = coreimage::Image::fromMat(m)->jpegData(0.9);
    auto page = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, doc, bytes, true, 1);
    if (!page) return 1;
    page->setFilePk(VQUserClass::getUniqueUUID());
    page->setFileFk(doc->docPk());
    page->setFile_doc(doc);
    page->setIsSave(true);
    dm->save();

    auto server = VQWebTransferServer::webServer();
    server->setPorts({0});
    if (!server->start()) return 2;
    std::cout << "PORT " << server->port() << "\nHOME " << home.path().string() << "\nPAGE " << page->fileImagePath()
              << "\nUPLOADS " << VQUserClass::DocumentPath() << std::endl;
    bool done = false;
    std::thread stdinWatch([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        loop.post([&] { done = true; loop.quit(); });
    });
    loop.run();
    stdinWatch.join();
    server->stop();
    foundation::drainForTests(5);
    return done ? 0 : 3;
}
