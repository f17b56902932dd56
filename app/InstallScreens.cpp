/*
 * Connects the screen libraries to the shell at startup. installScreens calls each library's
 * install function, then fills hooks through which backup and selection code reach the app
 * delegate, the document registry and the More sheet without depending on them directly. The hooks
 * only store functions here; their bodies run later, when a library calls them.
 */
#include "app/InstallScreens.h"

#include "capture/VQCameraInstall.h"
#include "capture/VQCaptureInstall.h"
#include "library/InstallLibraryScreens.h"
#include "platform/cloud/CloudSupport.h"
#include "shell/AppDelegate.h"
#include "shell/VQControllerClass.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "sync/VQBackupVC.h"
#include "settings/InstallSettingsScreens.h"
#include "editing/EditingScreens.h"
#include "sync/VQWiFiDriveVC.h"
#include "export/VQShareVC.h"
#include "documents/VQDocDetailsVC.h"
#include "ocr/VQOCRVC.h"
#include "documents/VQPageDetailsVC.h"
#include "documents/VQDocMoreVC.h"
#include "library/screens/VQSelectVC.h"

namespace {
// The selection screen's More sheet is the document views' sheet.
struct SelectMoreAnswer : DocMoreDelegate {
    // May be empty; the choice is then ignored. Only the row's title is passed on, not its
    // position.
    std::function<void(const std::string&)> chosen;
    void DocMoreDidSelectedIndexPath(const uikit::IndexPath&, const std::string& title, std::uint64_t,
                                     VQDocMoreVC&) override {
        if (chosen) chosen(title);
    }
};
}  // namespace

// Each library above the shell adds its install call here, e.g.
// installCaptureScreens() from capture/.
void installScreens() {
    installLibraryScreens();
    installCameraScreens();
    installCaptureScreens();
    installBackupScreens();
    // The backup screens reach the shell through these links.
    cloud::setReturnLinkHandler([](const std::string& url) {
        // The delegate is looked up at each call, not captured, so a link that arrives while there
        // is none is dropped.
        if (auto d = AppDelegate::shared()) d->openURL(url);
    });
    VQBackupAppLink::setDropboxLogin = [](std::function<void(bool)> block) {
        if (auto d = AppDelegate::shared()) d->dropboxLogin = std::move(block);
    };
    VQBackupAppLink::afterRestore = [] {
        auto registry = VQControllerClass::instance();
        // `doc` is a reference to the registry's own pointer, so the record read again by its key
        // replaces the old one in place. An unset entry is left alone.
        auto refresh = [](std::shared_ptr<VqDoc>& doc) {
            if (!doc) return;
            VQUserClass::GetDocBydocPk(doc->docPk(), [&doc](std::shared_ptr<VqDoc> fresh) { doc = fresh; });
        };
        refresh(registry->allScansDoc);
        refresh(registry->recentsDoc);
    };
    installSettingsScreens();
    installEditingScreens();
    installSyncScreens();
    installExportScreens();
    installDocumentScreens();
    installOcrScreens();
    installPageViewerScreens();
    VQSelectVC::moreSheetMaker() = [](const VQMoreSheetSpec& spec, std::shared_ptr<void>& keep) {
        auto answer = std::make_shared<SelectMoreAnswer>();
        answer->chosen = spec.chosen;
        // The caller receives shared ownership of the answer, which keeps it alive as long as
        // `keep` is held, whatever the sheet's delegate field owns.
        keep = answer;
        auto sheet = std::make_shared<VQDocMoreVC>();
        sheet->titleArray = spec.titleArray;
        sheet->imageArray = spec.imageArray;
        sheet->InteractionEnabled = spec.InteractionEnabled;
        sheet->delegate = answer;
        return std::static_pointer_cast<uikit::ViewController>(sheet);
    };
}
