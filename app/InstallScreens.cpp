#include "app/InstallScreens.h"

#include "capture/VQCameraInstall.h"
#include "capture/VQCaptureInstall.h"

// Each library above the shell adds its install call here, e.g.
// installCaptureScreens() from capture/.
void installScreens() {
    installCameraScreens();
    installCaptureScreens();
}
