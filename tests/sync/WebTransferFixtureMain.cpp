// A transfer server over a small seeded library, for the browser test of the
// page: a temporary home with Starred, a folder "Work" holding a document
// "Invoice", and a top-level document named like markup, each document with
// one page. Prints "PORT <n>", "HOME <dir>", "PAGE <path>", "WORK <pk>",
// "INVOICE <pk>" and "UPLOADS <dir>", then serves until its standard input
// closes. The lines "stop" and "start" on its input stop and start the server
// on the same port, as the app does going to the background and back; it
// answers "STOPPED" and "STARTED" (or "FAILED"). The library changes on the
// device: "rename-work NAME" renames the folder ("RENAMED"), "delete-invoice"
// deletes the document in it ("DELETED"). A port given after the resources
// folder is the one it listens on (the app started again after a kill).
#include <cstdio>
#include <cstdlib>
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

namespace {

std::shared_ptr<VqFolder> folder(const std::string& pk, const std::string& name) {
    auto dm = DataManager::shareInstance();
    auto f = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
    f->setFolderPk(pk);
    f->setFolderFk("");
    f->setName(name);
    f->setIsSave(true);
    dm->save();
    return f;
}

// A saved document with one page; the page, or nothing when it could not be written.
std::shared_ptr<VqFile> documentWithPage(const std::string& name, const std::shared_ptr<VqFolder>& in,
                                         std::string* pk) {
    auto dm = DataManager::shareInstance();
    auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
    *pk = VQUserClass::getUniqueUUID();
    doc->setDocPk(*pk);
    doc->setDocFk(in ? in->folderPk() : "");
    doc->setName(name);
    doc->setIsSave(true);
    if (in) doc->setDoc_folder(in);
    dm->save();
    cv::Mat m(160, 120, CV_8UC3, cv::Scalar(200, 100, 50));
    auto bytes = coreimage::Image::fromMat(m)->jpegData(0.9);
    auto page = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, doc, bytes, true, 1);
    if (!page) return nullptr;
    page->setFilePk(VQUserClass::getUniqueUUID());
    page->setFileFk(doc->docPk());
    page->setFile_doc(doc);
    page->setIsSave(true);
    dm->save();
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) foundation::Bundle::setMainPath(argv[1]);
    testsupport::TempDir home;
    foundation::AppPaths::setHome(home.path());
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    VQUserDefaults::SaveData(foundation::Value("WEB-FIXTURE"), "MUUIDStr");
    folder("7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4", "Starred");
    auto work = folder(VQUserClass::getUniqueUUID(), "Work");
    std::string invoicePk, hostilePk;
    auto page = documentWithPage("<img src=x onerror=alert(1)>", nullptr, &hostilePk);
    auto invoice = documentWithPage("Invoice", work, &invoicePk);
    if (!page || !invoice) return 1;

    auto server = VQWebTransferServer::webServer();
    server->setPorts({argc > 2 ? std::atoi(argv[2]) : 0});
    if (!server->start()) return 2;
    server->setPorts({server->port()});  // a start after a stop comes back on the same port
    std::cout << "PORT " << server->port() << "\nHOME " << home.path().string() << "\nPAGE " << page->fileImagePath()
              << "\nWORK " << work->folderPk() << "\nINVOICE " << invoicePk << "\nUPLOADS " << VQUserClass::DocumentPath()
              << std::endl;
    bool done = false;
    std::thread commands([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "stop")
                loop.post([&] {
                    server->stop();
                    std::cout << "STOPPED" << std::endl;
                });
            else if (line == "start")
                loop.post([&] { std::cout << (server->start() ? "STARTED" : "FAILED") << std::endl; });
            else if (line.rfind("rename-work ", 0) == 0)
                loop.post([&, name = line.substr(12)] {
                    work->setName(name);
                    std::cout << (DataManager::shareInstance()->save() ? "RENAMED" : "FAILED") << std::endl;
                });
            else if (line == "delete-invoice")
                loop.post([&] {
                    std::cout << (VQUserClass::DeleteDocs({invoice->file_doc()}) ? "DELETED" : "FAILED") << std::endl;
                });
        }
        loop.post([&] { done = true; loop.quit(); });
    });
    loop.run();
    commands.join();
    server->stop();
    foundation::drainForTests(5);
    return done ? 0 : 3;
}
