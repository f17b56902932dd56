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

// Each library above the shell adds its install call here, e.g.
// installCaptureScreens() from capture/.
void installScreens() {
    installLibraryScreens();
    installCameraScreens();
    installCaptureScreens();
    installBackupScreens();
    // The backup screens reach the shell through these links.
    cloud::setReturnLinkHandler([](const std::string& url) {
        if (auto d = AppDelegate::shared()) d->openURL(url);
    });
    VQBackupAppLink::setDropboxLogin = [](std::function<void(bool)> block) {
        if (auto d = AppDelegate::shared()) d->dropboxLogin = std::move(block);
    };
    VQBackupAppLink::afterRestore = [] {
        auto registry = VQControllerClass::instance();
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
}
