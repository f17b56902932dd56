/*
 * Fills two shell hooks with lambdas that run only when called: the album opener passes on the
 * asking screen, and the maker keyed "VQCameraDetailsVC" builds the review from its arguments.
 */
#include "capture/VQCaptureInstall.h"

#include "capture/VQCameraDetailsVC.h"
#include "capture/VQPhotoPickerVC.h"
#include "editing/signature/VQSignatureInstall.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

void installCaptureScreens() {
    installSignatureScreens();
    BaseViewController::setAlbumOpener([](BaseViewController& opener) { openPhotoPicker(opener); });
    VQScreenMakers::set("VQCameraDetailsVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        return VQCameraDetailsVC::fromArgs(args);
    });
}
