/*
 * Puts the iPad library screens into the screen registry by running each installer once, so that
 * other code can build them by class name.
 */
#include "library/ipad/InstallIPadLibraryScreens.h"

#include "library/ipad/VQFolderDetails_iPad.h"
#include "library/ipad/VQLeftContentVC_iPad.h"
#include "library/ipad/VQMoveVC_iPad.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "library/ipad/VQSelectVC_iPad.h"

void installIPadLibraryScreens() {
    installPopContentScreen();
    installLeftContentScreens();
    installMoveScreen_iPad();
    installSelectScreen_iPad();
    installFolderDetailsScreen_iPad();
}
