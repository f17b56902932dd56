#include "library/screens/AllScanVC.h"

#include "library/lists/VQNameAlert.h"
#include "library/model/VQMoveCopy.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/coredata/Predicate.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQColor.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;


std::string AllScanVC::headerTitle() const { return localizedText("Home_All_Scan"); }

void AllScanVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setting_ = barButton("navbar_icon_setting", [this] { goSetting(); });
    setting_->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    more_ = barButton("navbar_icon_more", [this] { MoreAction(); });
    addFolder_ = barButton("allscans_navbar_addfolder", [this] { newFolder(); });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(setting_));
    navigationItem().rightBarButtonItems = {BarButtonItem::withCustomView(more_),
                                            BarButtonItem::withCustomView(addFolder_)};
    installList();
}

void AllScanVC::didReload() {
    starredArray.clear();
    auto starred = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isStar = %@ ", {true}));
    for (auto& row : starred.value_or(DataManager::ObjectList{}))
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) starredArray.push_back(doc);
}

void AllScanVC::decorateCell(VQDocCollectionCell& cell, const VQListItem& item) {
    if (!VQPublicLists::isStarred(item)) return;
    cell.SelectBtn->setEnabled(false);
    cell.setStarDocArray(starredArray);
}

void AllScanVC::selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen) {
    VQSelectArgs a;
    a.whereFrom = "scanner";
    a.starredArray = starredArray;
    if (chosen) a.selectArray = {chosen};
    a.titleArray = titleArray;
    a.dataDic = dataDic;
    a.dataArray = dataArray;
    if (chosen)
        if (auto cell = selectCell.lock()) a.indexPath = collectionView()->indexPathForCell(cell.get());
    pushHidingBar(VQLibraryScreens::select(a), false);
}

void AllScanVC::newFolder() {
    std::string proposed = VQUserClass::returnFolderNameWithFk("", localizedText("Alert_NewFolder"));
    std::weak_ptr<AllScanVC> weak = me<AllScanVC>();
    newfolderAction = VQNameAlert::present(*this, localizedText("Alert_NewFolder"), proposed, localizedText("Button_OK"),
                                           [weak](const std::string& typed) {
                                               if (auto s = weak.lock()) {
                                                   s->createFolder(typed);
                                                   s->newfolderAction.reset();
                                               }
                                           });
}

void AllScanVC::createFolder(const std::string& typed) {
    if (VQMoveCopy::NewFolder(nullptr, typed)) VQNotification::PostNotificationWithName("VQFolderHasChange");
}
