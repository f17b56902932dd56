#include "library/screens/VQLibraryScreens.h"

#include "library/screens/VQLibraryPlaceholders.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using foundation::Value;

namespace {
foundation::Array values(const std::vector<VQSectionKey>& keys) { return {keys.begin(), keys.end()}; }
template <class T>
foundation::Array objects(const std::vector<std::shared_ptr<T>>& items) {
    foundation::Array out;
    for (auto& i : items) out.push_back(Value(i));
    return out;
}
}  // namespace

namespace VQLibraryScreens {

uikit::ViewControllerPtr docDetails(const std::shared_ptr<VqDoc>& doc) {
    if (auto vc = VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", Value(doc)}})) return vc;
    auto vc = std::make_shared<VQDocDetailsPlaceholderVC>();
    vc->vqDoc = doc;
    return vc;
}

uikit::ViewControllerPtr folderDetails(const std::shared_ptr<VqFolder>& folder, bool isStar) {
    if (auto vc = VQScreenMakers::make("VQFolderDetailsVC", {{"vqFolder", Value(folder)}, {"isStar", isStar}}))
        return vc;
    auto vc = std::make_shared<VQFolderDetailsPlaceholderVC>();
    vc->vqFolder = folder;
    vc->isStar = isStar;
    return vc;
}

uikit::ViewControllerPtr search(const std::shared_ptr<VqFolder>& folder) {
    foundation::Dictionary args;
    if (folder) args["vqFolder"] = Value(folder);
    if (auto vc = VQScreenMakers::make("VQSearchVC", args)) return vc;
    auto vc = std::make_shared<VQSearchPlaceholderVC>();
    vc->vqFolder = folder;
    return vc;
}

uikit::ViewControllerPtr select(const VQSelectArgs& a) {
    // Sections travel as a list of [key, items] pairs.
    foundation::Array sections;
    for (const auto& key : a.dataDic.keys()) sections.push_back(foundation::Array{key, objects(a.dataDic.at(key))});
    foundation::Dictionary args{{"whereFrom", a.whereFrom},
                                {"starredArray", objects(a.starredArray)},
                                {"DocArray", objects(a.DocArray)},
                                {"selectArray", objects(a.selectArray)},
                                {"titleArray", values(a.titleArray)},
                                {"dataDic", sections},
                                {"dataArray", objects(a.dataArray)},
                                {"hasEmptyDoc", a.hasEmptyDoc}};
    if (a.indexPath) args["indexPath"] = foundation::Array{a.indexPath->section, a.indexPath->row};
    if (auto vc = VQScreenMakers::make("VQSelectVC", args)) return vc;
    auto vc = std::make_shared<VQSelectPlaceholderVC>();
    vc->whereFrom = a.whereFrom;
    vc->starredArray = a.starredArray;
    vc->DocArray = a.DocArray;
    vc->selectArray = a.selectArray;
    vc->titleArray = a.titleArray;
    vc->dataDic = a.dataDic;
    vc->dataArray = a.dataArray;
    vc->indexPath = a.indexPath;
    vc->hasEmptyDoc = a.hasEmptyDoc;
    return vc;
}

uikit::ViewControllerPtr settings() { return VQScreenMakers::make("VQSettingVC"); }

}  // namespace VQLibraryScreens
