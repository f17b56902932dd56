// The iPad library pane's commands: the More pop-over and its buttons,
// rename and delete of the open folder, new folder, add page, search and
// the cells' select buttons.
#include <limits>

#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQLeftContentVC_iPad.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/model/VQFolderRename.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PopupPresenter.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;
using foundation::Value;

namespace {

constexpr double kSmallest = std::numeric_limits<double>::min();

std::string setting(const char* key) { return VQUserDefaults::GetDataforKey(key).asString(); }

void pinInto(const ViewPtr& content, const ViewPtr& host) {
    content->removeFromSuperview();
    content->setHidden(false);
    host->addSubview(content);
    content->remakeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });
}

void presentAsPopover(ViewController& from, const ViewControllerPtr& vc, const std::shared_ptr<View>& source,
                      Size size) {
    vc->modalPresentationStyle = ModalPresentationStyle::Popover;
    vc->preferredContentSize = size;
    vc->popoverSourceView = source;
    if (source) vc->popoverSourceRect = source->bounds();
    vc->popoverBackgroundColor = vc->view()->backgroundColor();
    vc->adaptivePresentationStyle = [] { return ModalPresentationStyle::None; };
    from.present(vc, true);
}

}  // namespace

void VQLeftContentVC_iPad::moreAction() {
    popVC = std::make_shared<BaseViewController>();
    popVC->view()->setBackgroundColor(Color::white());
    std::string t = localizedText("Alert_ListView");
    std::string i = "popover_card";
    Size size;
    if (leftContentType == 0) {
        if (recentMoreView) pinInto(recentMoreView, popVC->view());
        if (setting("RecentShowType") == "RecentShowList") t = localizedText("Alert_GridView"), i = "popover_card";
        else if (setting("RecentShowType") == "RecentShowGrids") t = localizedText("Alert_ListView"), i = "popover_list";
        if (recentGridBtn) {
            recentGridBtn->setImage(Image::named(i));
            recentGridBtn->setTitle(t);
        }
        size = {131, 100};
    } else {
        if (setting("AllScannerShowType") == "AllScannerShowList") t = localizedText("Alert_GridView"), i = "popover_card";
        else if (setting("AllScannerShowType") == "AllScannerShowGrids") t = localizedText("Alert_ListView"), i = "popover_list";
        std::string sortIcon =
            VQUserDefaults::GetDataforKey("AllScannerSortByAD").asBool() ? "popover_ascending" : "popover_descending";
        std::shared_ptr<Button> layoutBtn, sortBtn;
        if (vqFolder) {
            if (detailsView) pinInto(detailsView, popVC->view());
            size = {131, 250};
            bool starred = VQPublicLists::isStarred(vqFolder);
            if (detailsRenameBtn) detailsRenameBtn->setHidden(starred);
            if (detailsDeleteBtn) detailsDeleteBtn->setHidden(starred);
            if (detailsRenameHeight) detailsRenameHeight->setConstant(starred ? kSmallest : 50);
            if (detailsDeleteHeight) detailsDeleteHeight->setConstant(starred ? kSmallest : 50);
            if (starred) size = {131, 150};
            layoutBtn = detailsLayoutBtn;
            sortBtn = detailsSortBtn;
        } else {
            if (allScanMoreView) pinInto(allScanMoreView, popVC->view());
            size = {131, 150};
            layoutBtn = allScanGridBtn;
            sortBtn = allScanSortBtn;
        }
        if (layoutBtn) {
            layoutBtn->setImage(Image::named(i));
            layoutBtn->setTitle(t);
        }
        if (sortBtn) {
            sortBtn->setImage(Image::named(sortIcon));
            sortBtn->setTitle(localizedText("Alert_SortBy"));
        }
    }
    presentAsPopover(*this, popVC, moreBtn, size);
}

void VQLeftContentVC_iPad::moreViewBtnAction(const std::shared_ptr<Button>& sender) {
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    auto dismissPop = [this](std::function<void()> then) {
        if (popVC && popVC->presentingViewController()) popVC->dismiss(true, std::move(then));
        else if (then) then();
    };
    if (sender == recentGridBtn) {
        auto v = setting("RecentShowType");
        if (v == "RecentShowList") VQUserDefaults::SaveData(Value("RecentShowGrids"), "RecentShowType");
        else if (v == "RecentShowGrids") VQUserDefaults::SaveData(Value("RecentShowList"), "RecentShowType");
        LayoutHadChanged(false);
        dismissPop(nullptr);
    } else if (sender == recentSelectBtn || sender == allScanSelectBtn || sender == detailsSelectBtn) {
        dismissPop([weak] {
            if (auto me = weak.lock()) me->presentSelection({}, std::nullopt);
        });
    } else if (sender == allScanGridBtn || sender == detailsLayoutBtn) {
        auto v = setting("AllScannerShowType");
        if (v == "AllScannerShowList") VQUserDefaults::SaveData(Value("AllScannerShowGrids"), "AllScannerShowType");
        else if (v == "AllScannerShowGrids") VQUserDefaults::SaveData(Value("AllScannerShowList"), "AllScannerShowType");
        foundation::Dictionary d;
        d["isiPad"] = Value(std::int64_t(1));
        VQNotification::PostNotificationWithName("SortHadChange", Value(d));
        dismissPop(nullptr);
    } else if (sender == allScanSortBtn || sender == detailsSortBtn) {
        auto sheet = VQScreenMakers::make("VQLayoutandSortVC_iPad");
        if (!sheet) {
            auto s = std::make_shared<VQLayoutandSortVC>();
            sheet = s;
        }
        layoutVC = sheet;
        sheet->permittedArrowDirections = PopoverArrowDirectionLeft | PopoverArrowDirectionRight;
        if (popVC) presentAsPopover(*popVC, sheet, sender, {254, 341});
    } else if (sender == detailsRenameBtn) {
        dismissPop([weak] {
            auto me = weak.lock();
            if (me && me->vqFolder) me->showNameAlert(localizedText("Alert_RenameFolder"), me->vqFolder->name(), true);
        });
    } else if (sender == detailsDeleteBtn) {
        dismissPop(nullptr);
        deleteFolder();
    }
}

void VQLeftContentVC_iPad::showNameAlert(const std::string& title, const std::string& text, bool rename) {
    auto alert = std::make_shared<AlertController>(title, "", AlertController::Style::Alert);
    std::weak_ptr<AlertController> weakAlert = alert;
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    auto refresh = [weakAlert, weak](TextField& field) {
        auto me = weak.lock();
        auto a = weakAlert.lock();
        if (!me || !a || !me->newfolderAction) return;
        bool ok = !field.text().empty() && !VQString::isBlank(field.text());
        me->newfolderAction->enabled = ok;
        me->newfolderAction->titleColor = ok ? VQColor::VQMainColor() : Color::rgb255(142, 142, 147);
        if (auto b = a->buttonForAction(me->newfolderAction.get())) {
            b->setEnabled(ok);
            b->setTitleColor(*me->newfolderAction->titleColor);
        }
    };
    alert->addTextField([&](TextField& tf) {
        tf.setText(text);
        tf.font = Font::named("SFProText-Regular", 14);
        tf.selectsAllOnBeginEditing = true;
        tf.textDidChange = refresh;
        tf.selectionDidChange = refresh;
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Default);
    cancel->titleColor = Color::rgb255(51, 51, 51);
    newfolderAction = alert->addAction(localizedText("Button_OK"), AlertAction::Style::Default,
                                       [weak, weakAlert, rename](AlertAction&) {
                                           auto me = weak.lock();
                                           auto a = weakAlert.lock();
                                           if (!me || !a || a->textFields().empty()) return;
                                           auto typed = a->textFields().front()->text();
                                           me->newfolderAction.reset();
                                           if (rename) me->renameFolder(typed);
                                           else me->createFolder(typed);
                                       });
    if (rename) newfolderAction->titleColor = VQColor::VQMainColor();
    ViewController* presenter = rename ? static_cast<ViewController*>(this) : navigationController();
    if (!presenter) presenter = this;
    presenter->present(alert, true, [weakAlert] {
        if (auto a = weakAlert.lock(); a && !a->textFields().empty()) a->textFields().front()->becomeFirstResponder();
    });
}

void VQLeftContentVC_iPad::renameFolder(const std::string& typed) {
    if (!vqFolder) return;
    std::string name = VQFolderRename::capName(typed);
    if (name.empty() || VQString::isBlank(name) || name == vqFolder->name()) return;
    auto parent = vqFolder->father_folder();
    std::string base = parent ? parent->folderPath() + "/sub_Folder" : VQUserClass::FolderPath();
    std::string candidate = base + "/" + VQUserClass::folderDirectoryName(name);
    if (!VQUserClass::CanCreateFolderPath(candidate)) name = VQUserClass::ReturnNewName(candidate);
    if (!VQUserClass::ReNameWithPath(vqFolder->folderPath(), VQUserClass::folderDirectoryName(name))) return;
    // The iCloud Drive copy is found through the folder's present name, so it
    // moves before the row changes. The iPad keeps the folder's modifyDate.
    VQiCloudDrive::shared().handleFolderFromiCloud(vqFolder, 1, foundation::Dictionary{{"modified", name}}, nullptr);
    vqFolder->setName(name);
    if (titleLbl) titleLbl->setText(name);
    DataManager::shareInstance()->save();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQLeftContentVC_iPad::deleteFolder() {
    if (!vqFolder) return;
    auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
    card->layer().cornerRadius = 10;
    card->setClipsToBounds(true);
    card->setIsDelete(true);
    card->setDataArray({vqFolder});
    card->titleLbl->setText(localizedText("alert_DeleteFolder"));
    auto presenter = VQFileMoveView::show(card, true);
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    std::weak_ptr<PopupPresenter> weakPresenter = presenter;
    card->fileMoveResult = [weak, weakPresenter](bool confirmed) {
        if (auto p = weakPresenter.lock()) p->dismiss();
        auto me = weak.lock();
        if (!confirmed || !me || !me->vqFolder) return;
        auto parent = me->vqFolder->father_folder();
        if (!VQUserClass::DeleteFolder(me->vqFolder)) {
            ProgressHUD::shared().showError("Delete error!");
            return;
        }
        ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
        VQControllerClass::instance()->allScansFolder = parent;
        VQNotification::PostNotificationWithName("VQFolderHasChange");
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
        if (auto* nav = me->navigationController()) nav->pop(true);
    };
}

void VQLeftContentVC_iPad::newFolderBtnAction() {
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    showNameAlert(localizedText("Alert_NewFolder"),
                  VQUserClass::returnFolderNameWithFk(key, localizedText("Alert_NewFolder")), false);
}

void VQLeftContentVC_iPad::createFolder(const std::string& typed) {
    std::string name = VQFolderRename::capName(typed);
    if (name.empty() || VQString::isBlank(name)) return;
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    std::string base = vqFolder ? vqFolder->folderPath() + "/sub_Folder" : VQUserClass::FolderPath();
    auto live = DataManager::shareInstance()->dataArrayFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderFk == %@ && isDelete != %@ && name == %@", {key, "1", name}));
    if (!VQUserClass::CanCreateFolderPath(base + "/" + VQUserClass::folderDirectoryName(name)) ||
        (live && !live->empty()))
        name = VQUserClass::returnFolderNameWithFk(key, name);
    auto folder = VQUserClass::searchFolder(key, name);
    if (!folder) return;
    folder->setName(name);
    auto now = foundation::Clock::now();
    if (vqFolder) {
        folder->setFolderFk(vqFolder->folderPk());
        folder->setFather_folder(vqFolder);
        vqFolder->setModifyDate(now);
    }
    VQUserClass::CreatePath(folder->folderPath());
    folder->setCreateDate(now);
    folder->setModifyDate(now);
    folder->setIsSave(true);
    folder->setFolderPk(VQUserClass::getUniqueUUID());
    DataManager::shareInstance()->save();
    reloadFolders();
    collectionView()->reloadData();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(VQControllerClass::instance()->allScansDoc));
}

void VQLeftContentVC_iPad::addPageBtnAction() {
    foundation::Dictionary args{{"nibName", Value("VQCameraVC_iPad")}, {"isStar", Value(isStar)}};
    if (!isStar && vqFolder) {
        args["Foldername"] = Value(vqFolder->name());
        args["vqFolder"] = Value(vqFolder);
    }
    auto camera = VQIPadScreen("VQCameraVC", args);
    auto nav = std::make_shared<NavigationController_iPad>(camera);
    nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    present(nav, false);
}

void VQLeftContentVC_iPad::searchBarTextDidBeginEditing(SearchBar& bar) {
    bar.resignFirstResponder();
    auto pop = std::make_shared<VQPopContentVC_iPad>();
    pop->contentType = 1;
    pop->vqFolder = vqFolder;
    pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(pop, false);
}

std::shared_ptr<VQPopContentVC_iPad> VQLeftContentVC_iPad::presentSelection(const VQListItems& selected,
                                                                            std::optional<IndexPath> indexPath) {
    auto pop = std::make_shared<VQPopContentVC_iPad>();
    pop->contentType = 2;
    pop->hasDataArray = true;
    pop->selectArray = selected;
    pop->selectIndexPath = indexPath;
    if (leftContentType == 0) {
        pop->isGrid = setting("RecentShowType") == "RecentShowGrids";
        if (DocArray) pop->dataArray.assign(DocArray->begin(), DocArray->end());
        pop->whereFrom = "recents";
    } else {
        pop->isGrid = setting("AllScannerShowType") == "AllScannerShowGrids";
        pop->dataArray = allscansArray;
        pop->titleArray = titleArray;
        pop->dataDic = dataDic;
        pop->whereFrom = "scans";
        pop->vqFolder = vqFolder;
    }
    pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(pop, false);
    return pop;
}

void VQLeftContentVC_iPad::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                                 VQDocCollectionCell& cell) {
    auto ip = collectionView()->indexPathForCell(&cell);
    if (ip && leftContentType == 0 && showsReminder()) ip->row -= 1;
    presentSelection({content}, ip);
}

void installLeftContentScreens() {
    VQScreenMakers::set("VQLeftContentVC_iPad", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftContentVC_iPad");
        pane->leftContentType = std::uint64_t(std::max<std::int64_t>(0, VQIPadArgs::arg(args, "leftContentType").asInt()));
        return pane;
    });
    Layouts::registerClass("SearchBar", [](const foundation::Value&) -> ViewPtr { return std::make_shared<SearchBar>(); });
}
