#include "app/InstallScreens.h"

#include "sync/VQWiFiDriveVC.h"

// Each library above the shell adds its install call here, e.g.
// installCaptureScreens() from capture/.
void installScreens() {
    installSyncScreens();
}
