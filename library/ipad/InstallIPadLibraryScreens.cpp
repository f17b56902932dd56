#include "library/ipad/InstallIPadLibraryScreens.h"

#include "library/ipad/VQLeftContentVC_iPad.h"
#include "library/ipad/VQPopContentVC_iPad.h"

void installIPadLibraryScreens() {
    installPopContentScreen();
    installLeftContentScreens();
}
