#include "library/InstallLibraryScreens.h"

#include "library/ipad/InstallIPadLibraryScreens.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/model/VQPublicLists.h"
#include "library/screens/AllScanVC.h"
#include "library/screens/RecentVC.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQScreenMakers.h"

void installLibraryScreens() {
    VQScreenMakers::set("RecentVC", [](const VQScreenMakers::Args&) { return std::make_shared<RecentVC>(); });
    VQScreenMakers::set("AllScanVC", [](const VQScreenMakers::Args&) { return std::make_shared<AllScanVC>(); });
    VQDocCollectionCell::registerLayouts();
    installIPadLibraryScreens();
    VQPublicLists::setPopContentOpenHook([] { return VQControllerClass::instance()->popContentVC != nullptr; });
}
