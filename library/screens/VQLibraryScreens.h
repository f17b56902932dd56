#pragma once
// How the library lists open the screens of other work: by class name
// through VQScreenMakers, with the values the real screen takes as
// arguments; while none is registered, the named placeholder with the same
// values set.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

#include "library/model/VQPublicLists.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

class VqDoc;
class VqFolder;

struct VQSelectArgs {
    std::string whereFrom;
    std::vector<std::shared_ptr<VqDoc>> starredArray, DocArray;
    VQListItems selectArray;
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    VQListItems dataArray;
    std::optional<uikit::IndexPath> indexPath;
    bool hasEmptyDoc = false;
    std::shared_ptr<VqFolder> vqFolder;  // the folder screen's folder
};

namespace VQLibraryScreens {
uikit::ViewControllerPtr docDetails(const std::shared_ptr<VqDoc>& doc);
uikit::ViewControllerPtr folderDetails(const std::shared_ptr<VqFolder>& folder, bool isStar,
                                       const std::string& fromWhere = "");
uikit::ViewControllerPtr search(const std::shared_ptr<VqFolder>& folder);
uikit::ViewControllerPtr select(const VQSelectArgs& args);
// The settings list; null while the settings screens are not installed.
uikit::ViewControllerPtr settings();
// A screen of other work by class name, else a placeholder that keeps the arguments.
uikit::ViewControllerPtr named(const std::string& className, const foundation::Dictionary& args);
}  // namespace VQLibraryScreens
