/*
 * Registers the library's screens by name, so that other code can open them through VQScreenMakers
 * with a bag of arguments. Each maker runs when its screen is asked for, reads its arguments
 * through the small helpers below and fills in the new controller before returning it. A missing
 * argument falls back to an empty list, a null object or a default number.
 */
#include "library/InstallLibraryScreens.h"

#include "library/ipad/InstallIPadLibraryScreens.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/model/VQPublicLists.h"
#include "library/pickers/VQFileMoveVC.h"
#include "library/pickers/VQMoveVC.h"
#include "library/screens/AllScanVC.h"
#include "library/screens/RecentVC.h"
#include "library/screens/VQFolderDetailsVC.h"
#include "library/screens/VQLibraryScreens.h"
#include "library/screens/VQSearchVC.h"
#include "library/screens/VQSelectVC.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace {
// Keeps the array's order but drops entries that are not a T, so the result can be shorter than
// the argument.
template <class T>
std::vector<std::shared_ptr<T>> objectsOf(const VQScreenMakers::Args& args, const char* key) {
    std::vector<std::shared_ptr<T>> out;
    auto it = args.find(key);
    if (it == args.end() || !it->second.isArray()) return out;
    for (auto& v : it->second.array())
        if (auto o = v.objectAs<T>()) out.push_back(o);
    return out;
}
template <class T>
std::shared_ptr<T> objectOf(const VQScreenMakers::Args& args, const char* key) {
    auto it = args.find(key);
    return it == args.end() ? nullptr : it->second.template objectAs<T>();
}
// A value that is present but not a number also gives the fallback.
std::int64_t intOf(const VQScreenMakers::Args& args, const char* key, std::int64_t fallback) {
    auto it = args.find(key);
    return it == args.end() || !it->second.isNumber() ? fallback : it->second.asInt();
}
}  // namespace

void installLibraryScreens() {
    VQScreenMakers::set("RecentVC", [](const VQScreenMakers::Args&) { return std::make_shared<RecentVC>(); });
    VQScreenMakers::set("AllScanVC", [](const VQScreenMakers::Args&) { return std::make_shared<AllScanVC>(); });
    VQScreenMakers::set("VQFolderDetailsVC", [](const VQScreenMakers::Args& a) {
        auto it = a.find("fromWhere");
        return VQLibraryScreens::folderDetails(objectOf<VqFolder>(a, "vqFolder"), intOf(a, "isStar", 0) != 0,
                                               it == a.end() ? "" : it->second.asString());
    });
    // The iPad pop-over's search with the layout "VQSearchVC_iPad".
    VQScreenMakers::set("VQSearchVC", [](const VQScreenMakers::Args& a) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQSearchVC>();
        vc->vqFolder = objectOf<VqFolder>(a, "vqFolder");
        auto it = a.find("layout");
        vc->isPad = it != a.end() && it->second.asString() == "VQSearchVC_iPad";
        return vc;
    });
    VQScreenMakers::set("VQMoveVC", [](const VQScreenMakers::Args& a) {
        auto vc = std::make_shared<VQMoveVC>();
        vc->managerArray = objectsOf<VqDoc>(a, "managerArray");
        vc->type = long(intOf(a, "type", 0));
        return vc;
    });
    VQScreenMakers::set("VQFileMoveVC", [](const VQScreenMakers::Args& a) {
        auto vc = std::make_shared<VQFileMoveVC>();
        vc->managerArray = objectsOf<VqFile>(a, "managerArray");
        // Without "type" this screen gets 3, whereas VQMoveVC above gets 0.
        vc->type = long(intOf(a, "type", 3));
        return vc;
    });
    VQDocCollectionCell::registerLayouts();
    installIPadLibraryScreens();
    // The pop-over is looked up each time the hook is called, not once at installation, so the
    // answer follows its current state.
    VQPublicLists::setPopContentOpenHook([] { return VQControllerClass::instance()->popContentVC != nullptr; });
}
