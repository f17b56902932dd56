/*
 * Builds the screens that the library lists open and fills in their arguments before handing them
 * back; nothing is pushed or presented here. Folder, search and selection screens are created
 * directly, while the others are looked up in VQScreenMakers by class name.
 */
#include "library/screens/VQLibraryScreens.h"

#include "library/screens/VQFolderDetailsVC.h"
#include "library/screens/VQSearchVC.h"
#include "library/screens/VQSelectVC.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using foundation::Value;


namespace VQLibraryScreens {

uikit::ViewControllerPtr docDetails(const std::shared_ptr<VqDoc>& doc) {
    return VQScreenMakers::makeOrPlaceholder("VQDocDetailsVC", {{"vqDoc", Value(doc)}});
}

uikit::ViewControllerPtr folderDetails(const std::shared_ptr<VqFolder>& folder, bool isStar,
                                       const std::string& fromWhere) {
    auto vc = std::make_shared<VQFolderDetailsVC>();
    vc->vqFolder = folder;
    vc->isStar = isStar;
    vc->fromWhere = fromWhere;
    return vc;
}

// The folder is set before the caller can show the screen, since VQSearchVC::viewDidLoad reads it
// for the placeholder and the first search.
uikit::ViewControllerPtr search(const std::shared_ptr<VqFolder>& folder) {
    auto vc = std::make_shared<VQSearchVC>();
    vc->vqFolder = folder;
    return vc;
}

uikit::ViewControllerPtr select(const VQSelectArgs& a) {
    auto vc = std::make_shared<VQSelectVC>();
    vc->whereFrom = a.whereFrom;
    vc->starredArray = a.starredArray;
    vc->DocArray = a.DocArray;
    vc->selectArray = a.selectArray;
    vc->titleArray = a.titleArray;
    vc->dataDic = a.dataDic;
    vc->dataArray = a.dataArray;
    vc->indexPath = a.indexPath;
    vc->hasEmptyDoc = a.hasEmptyDoc;
    vc->vqFolder = a.vqFolder;
    return vc;
}

uikit::ViewControllerPtr named(const std::string& className, const foundation::Dictionary& args) {
    return VQScreenMakers::makeOrPlaceholder(className, args);
}

// Uses make, not makeOrPlaceholder, so the caller has to check for null.
uikit::ViewControllerPtr settings() { return VQScreenMakers::make("VQSettingVC"); }

}  // namespace VQLibraryScreens
