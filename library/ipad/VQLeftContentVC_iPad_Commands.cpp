// The iPad library pane's commands: the More pop-over and its buttons,
// rename and delete of the open folder, new folder, add page, search and
// the cells' select buttons.
#include <algorithm>
#include <cmath>
#include <limits>

#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQIPadFolderActions.h"
#include "library/model/VQMoveCopy.h"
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

// The smallest positive normal double, not the most negative one: as a constraint constant it
// leaves a row no visible height while the value stays above zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
// A More row: the title 8 after its icon, and past the title's end 16 to the edge.
constexpr double kMenuRowGap = 8, kMenuRowEnd = 16;

// Layout choices are stored as text. Callers compare the result with the two values they know and
// must cope with a text that is neither.
std::string setting(const char* key) { return VQUserDefaults::GetDataforKey(key).asString(); }

// The pane owns the nib views and lends one of them to each new pop-over, so the content is first
// taken out of the host it was left in last time. Its constraints are remade, not added, because
// those tying it to the earlier host must not survive the move.
void pinInto(const ViewPtr& content, const ViewPtr& host) {
    content->removeFromSuperview();
    content->setHidden(false);
    host->addSubview(content);
    content->remakeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });
}

}  // namespace

// Builds a fresh controller at each opening and fills it with one of three nib views: Recents,
// top-level All Scans or an open folder. The height comes from the rows shown, 50 each. The width
// starts at 131 and is settled only after the titles, icons and hidden states are set, since the
// measuring loop at the end depends on all of them.
void VQLeftContentVC_iPad::moreAction() {
    popVC = std::make_shared<BaseViewController>();
    popVC->view()->setBackgroundColor(Color::white());
    // The layout row names the form a tap switches to, not the present one: a stored
    // "RecentShowList" gives the grid title with the card icon. These starting values remain only
    // when the stored text is neither known choice.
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
            // The Starred folder can be neither renamed nor deleted here, so two of the five rows
            // close up and the height falls from 250 to 250 - 2 * 50 = 150. Hidden state and
            // height are written in both cases because the same row views serve every folder this
            // pane opens the menu for.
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
    // One rule for every row: left-aligned from 16, the title 8 after the
    // icon where the row has one.
    // The pop-over is as wide as its widest row shown needs (a longer title
    // in another language).
    for (auto& row : {recentGridBtn, recentSelectBtn, allScanGridBtn, allScanSortBtn, allScanSelectBtn,
                      detailsRenameBtn, detailsLayoutBtn, detailsSortBtn, detailsSelectBtn, detailsDeleteBtn}) {
        if (!row) continue;
        alignMenuRow(*row);
        // A hidden row, or one whose content view is not in this pop-over, must not widen it. Rows
        // are aligned first because their insets count in the intrinsic width. A row measuring
        // 140.5 gives ceil(156.5) = 157, while one of 100 gives 116 and leaves the width at 131.
        if (!row->isHidden() && row->isDescendantOf(popVC->view().get()))
            size.width = std::max(size.width, std::ceil(row->intrinsicContentSize().width + kMenuRowEnd));
    }
    VQIPadFolderActions::presentAsPopover(*this, popVC, moreBtn, size);
}

// The title inset of 8 on the left and -8 on the right slides the title without squeezing it, and
// the right content inset of 8 reserves the room it slides into. With an icon of 24 and a title of
// 60 the row measures 16 + 24 + 60 + 8 = 108, and the title runs from 48 to 108. Without an icon
// nothing is shifted.
void VQLeftContentVC_iPad::alignMenuRow(Button& row) {
    constexpr double kLeft = 16;
    row.contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    row.contentEdgeInsets = {0, kLeft, 0, kMenuRowGap};
    const double shift = row.currentImage() ? kMenuRowGap : 0;
    row.titleEdgeInsets = {0, shift, 0, -shift};
    row.setNeedsLayout();
}

// Finds the command by comparing the sender with the outlets, so buttons that do the same job in
// different content views share a branch. Both All Scans views, top level and folder, change the
// same stored layout and sort settings.
void VQLeftContentVC_iPad::moreViewBtnAction(const std::shared_ptr<Button>& sender) {
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    // The follow-up runs once the pop-over has gone, because a controller still presenting one
    // cannot present another screen. With no pop-over up it runs at once. A null follow-up is
    // allowed.
    auto dismissPop = [this](std::function<void()> then) {
        if (popVC && popVC->presentingViewController()) popVC->dismiss(true, std::move(then));
        else if (then) then();
    };
    if (sender == recentGridBtn) {
        auto v = setting("RecentShowType");
        // Only the two known values are swapped; any other stored text is left as it is. The new
        // value is saved before the layout call, so that code reading the setting from there on
        // finds the new choice.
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
        // The top-level pane and the folder panes read one layout setting, so the change is
        // announced to listeners, not applied by a call on this pane alone.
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
        // The sort sheet is presented from the More pop-over, which stays open beneath it and
        // holds the tapped row the sheet points at. Dismissing the menu first would remove that
        // anchor.
        if (popVC) VQIPadFolderActions::presentAsPopover(*popVC, sheet, sender, {VQLayoutandSortVC::kPadWidth, VQLayoutandSortVC::kPadHeight});
    } else if (sender == detailsRenameBtn) {
        dismissPop([weak] {
            // The folder is checked again here because this runs after the dismissal, when the
            // pane may already be gone.
            auto me = weak.lock();
            if (me && me->vqFolder) me->showNameAlert(localizedText("Alert_RenameFolder"), me->vqFolder->name(), true);
        });
    } else if (sender == detailsDeleteBtn) {
        dismissPop(nullptr);
        deleteFolder();
    }
}

// Serves both rename and new folder; the flag picks the method that receives the typed name. The
// pane keeps the alert's action in newfolderAction until a name arrives, so the closure holds the
// pane weakly and cannot keep it alive in a cycle.
void VQLeftContentVC_iPad::showNameAlert(const std::string& title, const std::string& text, bool rename) {
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    newfolderAction = VQIPadFolderActions::nameAlert(*this, title, text, rename, [weak, rename](const std::string& typed) {
        auto me = weak.lock();
        if (!me) return;
        me->newfolderAction.reset();
        if (rename) me->renameFolder(typed);
        else me->createFolder(typed);
    });
}

// An empty result means there is no new name to show, so the title stays and nothing is posted.
// Otherwise the title takes the name the helper returns, not the raw typed text.
void VQLeftContentVC_iPad::renameFolder(const std::string& typed) {
    auto name = VQIPadFolderActions::renameFolder(vqFolder, typed);
    if (name.empty()) return;
    if (titleLbl) titleLbl->setUserText(name);
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQLeftContentVC_iPad::deleteFolder() {
    if (!vqFolder) return;
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    // Read before the confirmation opens and kept by the closure, so the step up does not depend
    // on the link of a folder that has since been deleted. A null parent leaves the registry with
    // no open folder, which stands for the top level.
    auto parent = vqFolder->father_folder();
    // The registry's open folder is the parent before the lists reload.
    VQIPadFolderActions::confirmDelete(vqFolder, [weak] {
        if (auto me = weak.lock())
            if (auto* nav = me->navigationController()) nav->pop(true);
    }, [parent] { VQControllerClass::instance()->allScansFolder = parent; });
}

void VQLeftContentVC_iPad::newFolderBtnAction() {
    // An empty key stands for the top level of All Scans, so the proposed name is worked out among
    // the folders of the level being shown.
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    showNameAlert(localizedText("Alert_NewFolder"),
                  VQUserClass::returnFolderNameWithFk(key, localizedText("Alert_NewFolder")), false);
}

void VQLeftContentVC_iPad::createFolder(const std::string& typed) {
    if (!VQMoveCopy::NewFolder(vqFolder, typed)) return;
    // The arrays are rebuilt before the collection view is told to reload, since it asks this pane
    // for its counts and cells. If no folder was made, neither happens and no notification goes
    // out.
    reloadFolders();
    collectionView()->reloadData();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(VQControllerClass::instance()->allScansDoc));
}

void VQLeftContentVC_iPad::addPageBtnAction() { VQIPadFolderActions::presentCamera(*this, vqFolder, isStar); }

// The bar works as a button: it gives up focus so that typing does not start here, and the search
// container (content type 1) opens over the pane, limited to the folder passed on.
void VQLeftContentVC_iPad::searchBarTextDidBeginEditing(SearchBar& bar) {
    bar.resignFirstResponder();
    auto pop = std::make_shared<VQPopContentVC_iPad>();
    pop->contentType = 1;
    pop->vqFolder = vqFolder;
    pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(pop, false);
}

// Hands the container its own copies of the lists along with the grid or list form in force now,
// so a later reload of this pane does not shift rows under a selection. The documents themselves
// are shared. Recents has no section titles to pass, and before it is first shown DocArray is null
// and the list stays empty.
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
    // In Recents the iCloud reminder takes view row 0, so a cell at view row 3 is document 2 of
    // the list handed over. A cell with no index path still opens the selection, just without a
    // position.
    if (ip && leftContentType == 0 && showsReminder()) ip->row -= 1;
    presentSelection({content}, ip);
}

void installLeftContentScreens() {
    VQScreenMakers::set("VQLeftContentVC_iPad", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftContentVC_iPad");
        // Clamped before the cast: a negative argument such as -1 would otherwise become a huge
        // unsigned type that matches neither list.
        pane->leftContentType = std::uint64_t(std::max<std::int64_t>(0, VQIPadArgs::arg(args, "leftContentType").asInt()));
        return pane;
    });
    // Lets the nib loader build the search bar when it meets that class name.
    Layouts::registerClass("SearchBar", [](const foundation::Value&) -> ViewPtr { return std::make_shared<SearchBar>(); });
}
