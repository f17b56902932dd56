/*
 * Draws the pickers' rows and gives both pickers their common table, Cancel button, confirmation
 * card and outcome message. The cell's two fill methods choose texts, images and hidden views,
 * then ask for a layout pass, where layoutSubviews reads centerBottom and the subtitle's hidden
 * state. Cells are reused, so a fill method has to undo what an earlier row left behind. In the
 * base class, setUpTable must run before a picker reloads its table, and confirm holds the
 * caller's action back until the user says yes.
 */
#include "library/pickers/VQMoveCell.h"

#include "library/model/VQPublicLists.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "store/Localization.h"
#include "store/VQPublic.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;

VQMoveCell::VQMoveCell() : TableViewCell("VQMoveCell") {
    selectionStyle = SelectionStyle::None;
    setBackgroundColor(Color::clear());
    bgImageView = std::make_shared<ImageView>(Image::named("doc_bg"));
    fileImage = std::make_shared<ImageView>();
    fileImage->setContentMode(ContentMode::ScaleAspectFit);
    starIcon = std::make_shared<ImageView>(Image::named("icon_star"));
    rightMoreImage = std::make_shared<ImageView>(Image::named("setting_icon_arrow"));
    titleLbl = std::make_shared<Label>();
    titleLbl->setFont(Font::named("SFProText-Medium", 15));
    titleLbl->setTextColor(Color::rgb255(51, 51, 51));
    subTitleLbl = std::make_shared<Label>();
    subTitleLbl->setFont(Font::named("SFProText-Regular", 12));
    subTitleLbl->setTextColor(Color::rgb255(69, 69, 69).withAlpha(0.6));
    // The order is the stacking order: the backing sheet goes in first and lies behind the cover,
    // and the star goes in after the cover and lies on top of it.
    for (auto v : std::initializer_list<ViewPtr>{bgImageView, fileImage, starIcon, titleLbl, subTitleLbl, rightMoreImage})
        contentView()->addSubview(v);
}

void VQMoveCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    double w = bounds().width(), h = bounds().height();
    // The backing sheet sits 2 pt right of the cover and 4 pt lower, so its edge shows like a
    // second page. In an 80 pt row the cover starts at y = 12 and the sheet at 16.
    bgImageView->setFrame({18, (h - 56) / 2 + 4, 50, 56});
    fileImage->setFrame({16, (h - 56) / 2, 50, 56});
    starIcon->setFrame({52, (h - 56) / 2 + 2, 12, 12});
    // The line between title and subtitle. In an 80 pt row with centerBottom -3 it is 37, so the
    // title runs from 17 to 37 and the subtitle from 39 to 55.
    double mid = h / 2 + centerBottom;
    titleLbl->setFrame({82, mid - 20, w - 82 - 44, 20});
    subTitleLbl->setFrame({82, mid + 2, w - 82 - 44, 16});
    // Without a subtitle the title is centred in the row, 30 to 50 at a height of 80, and
    // centerBottom no longer affects it. This has to follow the frame set above, which it
    // replaces.
    if (subTitleLbl->isHidden()) titleLbl->setFrame({82, h / 2 - 10, w - 82 - 44, 20});
    rightMoreImage->setFrame({w - 36, (h - 20) / 2, 20, 20});
}

void VQMoveCell::folderIcon(const std::shared_ptr<VqFolder>& folder) {
    // One sub-folder or one document is enough for the filled icon; the empty icon needs both
    // lists to be empty.
    bool holds = !folder->sub_folder().empty() || !folder->folder_doc().empty();
    fileImage->setImage(Image::named(holds ? "folder_normal" : "folder_nothing"));
}

void VQMoveCell::setFolderObject(const std::shared_ptr<VqFolder>& folder) {
    folderObject = folder;
    starIcon->setHidden(true);
    if (!folder) return;
    bgImageView->setHidden(true);
    folderIcon(folder);
    titleLbl->setUserText(folder->name());
    rightMoreImage->setHidden(false);
    // A folder too deep to hold folders shows no count, and its hidden subtitle makes
    // layoutSubviews centre the name.
    if (VQPublicLists::CanCreateFolder(folder)) {
        subTitleLbl->setHidden(false);
        subTitleLbl->setText(localizedCountText("count_folder", std::to_string(folder->sub_folder().size())));
        centerBottom = -3;
    } else {
        subTitleLbl->setHidden(true);
        centerBottom = 10;
    }
    setNeedsLayout();
}

// Tells documents from folders by casting the item. An item that is neither, or null, is stored
// and hides the star, but the other views keep their contents.
void VQMoveCell::setObject(const std::shared_ptr<coredata::ManagedObject>& item) {
    object = item;
    starIcon->setHidden(true);
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) {
        centerBottom = -3;
        starIcon->setHidden(!doc->isStar());
        auto cover = doc->docImage();
        // A document without a cover image falls back to the general document icon.
        fileImage->setImage(cover ? Image::fromCoreImage(cover) : Image::named("icon_doc"));
        titleLbl->setUserText(doc->name());
        subTitleLbl->setHidden(false);
        size_t pages = doc->files().size();
        subTitleLbl->setText(localizedCountText("count_page", std::to_string(pages)));
        // The backing sheet stands for further pages: hidden for 0 or 1 page, shown from 2 on.
        bgImageView->setHidden(pages < 2);
        rightMoreImage->setHidden(true);
    } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
        bgImageView->setHidden(true);
        folderIcon(folder);
        titleLbl->setUserText(folder->name());
        subTitleLbl->setHidden(false);
        rightMoreImage->setHidden(false);
        std::string docs = localizedCountText("count_doc", std::to_string(folder->folder_doc().size()));
        // A folder that may hold folders shows both counts, so 2 sub-folders and 3 documents give
        // the folder text, the joining word and the document text. At the depth limit the document
        // text stands alone.
        if (VQPublicLists::CanCreateFolder(folder))
            subTitleLbl->setText(localizedCountText("count_folder", std::to_string(folder->sub_folder().size())) +
                                 (VQPublic::appLanguage() == 1 ? " 和 " : " & ") + docs);
        else
            subTitleLbl->setText(docs);
    }
    // The changes above move the labels, so the frames have to be worked out again.
    setNeedsLayout();
}

// ---- VQPickerVC ----

void VQPickerVC::CancelAction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

void VQPickerVC::setUpTable(const Rect& frame) {
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 80, 40});
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->setTitleColor(Color::rgb255(69, 69, 69).withAlpha(0.8));
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->addAction(ControlEventTouchUpInside, [this](Control&) { CancelAction(); });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));
    keyControls.cancel = cancel;

    tableView = std::make_shared<TableView>(frame, TableView::Style::Plain);
    tableView->setBackgroundColor(VQColor::VQTableBgColor());
    tableView->separatorStyle = TableView::SeparatorStyle::None;
    // The table gets a pointer to this object's data source part that shares the count of self().
    // A separate shared_ptr made from this would be a second owner and would delete the screen
    // twice; the delegate below is passed the same way.
    tableView->dataSource = std::shared_ptr<TableViewDataSource>(self(), static_cast<TableViewDataSource*>(this));
    tableView->setDelegate(std::shared_ptr<TableViewDelegate>(self(), static_cast<TableViewDelegate*>(this)));
    // An empty, clear header that leaves a 16 pt gap above the first row.
    auto header = std::make_shared<View>(Rect{0, 0, frame.width(), 16});
    header->setBackgroundColor(Color::clear());
    tableView->setTableHeaderView(header);
    PlaceHolderView::setDefaultNoDataText(*tableView, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(*tableView, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(*tableView, Color::rgb255(69, 69, 69).withAlpha(0.3));
    // The name must match the one both pickers dequeue with, or their cast to VQMoveCell fails and
    // they return a plain cell.
    tableView->registerCell("VQMoveCell", [](const std::string&) { return std::make_shared<VQMoveCell>(); });
    view()->addSubview(tableView);
}

void VQPickerVC::confirm(const std::vector<std::shared_ptr<foundation::Object>>& items, const std::string& titleKey,
                         const std::optional<std::string>& destinationName, double height,
                         std::function<void()> confirmed) {
    auto card = VQFileMoveView::initWithFrame({0, 0, 311, height});
    card->layer().cornerRadius = 10;
    card->setClipsToBounds(true);
    card->setDataArray(items);
    // A name typed by the user goes in through setUserText, while the library's own title is a
    // localized text and uses setText.
    if (destinationName) card->pathLbl->setUserText(*destinationName);
    else card->pathLbl->setText(localizedText("Home_All_Scan"));
    card->titleLbl->setText(localizedText(titleKey));
    // The screen holds the popup, so a strong pointer in the card's callback could keep both alive
    // in a circle. If the screen has gone, the answer is ignored and the action does not run.
    std::weak_ptr<VQPickerVC> weak = std::static_pointer_cast<VQPickerVC>(self());
    card->fileMoveResult = [weak, confirmed = std::move(confirmed)](bool yes) {
        auto s = weak.lock();
        if (!s) return;
        if (s->confirmPopup) s->confirmPopup->dismiss();
        s->confirmPopup.reset();
        if (yes) confirmed();
    };
    confirmPopup = VQFileMoveView::show(card, false);
}

void VQPickerVC::showOutcome(bool ok, const std::string& successKey, const std::string& failureKey) {
    auto& hud = ProgressHUD::shared();
    // This is set on the shared HUD, so it also applies to later messages until something sets it
    // again.
    hud.maximumDismissTimeInterval = 1;
    if (ok) hud.showSuccess(localizedText(successKey));
    else hud.showError(localizedText(failureKey));
}
