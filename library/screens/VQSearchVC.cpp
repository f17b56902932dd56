/*
 * Searches as the user types and lists the hits in one flat section. Text changes, the Search key,
 * the scope buttons and change notifications lead to reloadData, which runs VQSearch with folder,
 * text and scope, stores the hits in dataArray and redraws; the list callbacks then read that
 * array. preBtn holds the chosen scope button and must be updated before a reload. clickSearch
 * records that the Search key was pressed and decides whether an empty result is announced.
 * viewDidLoad has to come first, as it builds the search bar and scope buttons used by the rest.
 */
#include "library/screens/VQSearchVC.h"

#include <algorithm>
#include <limits>

#include "library/ipad/VQPopContentVC_iPad.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/VQUserDefaults.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQPublic.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {
constexpr double kBarHeight = 56, kScopeHeight = 44;

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not replaced again. The pattern must not be empty.
std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
    return s;
}
}  // namespace

// Compares the remembered button with the scope buttons, so it may be asked only after viewDidLoad
// has made them. Anything but the folders or documents button counts as all files.
VQSearch::Scope VQSearchVC::scope() const {
    auto b = preBtn.lock();
    if (b == foldersBtn) return VQSearch::Scope::Folders;
    if (b == docsBtn) return VQSearch::Scope::Docs;
    return VQSearch::Scope::AllFiles;
}

// The list runs beneath the bars, so its header has to reserve their height plus room for the
// count line: 130 - (56 + 44) leaves 30 with the scope bar, 80 - 56 leaves 24 without it.
double VQSearchVC::headerHeight() const { return VQSearch::showsScopes(vqFolder) ? 130 : 80; }

Size VQSearchVC::contentSize() const {
    // Inside the pop-over the screen fills the panel.
    if (isPad) {
        // The size is taken once and kept, so later layout passes work with the same width even if
        // the opening size would be computed differently by then.
        if (!panelSize_) panelSize_ = VQPopContentVC_iPad::openingPanelSize();
        return *panelSize_;
    }
    return DeviceProfile::current().screenSize;
}

double VQSearchVC::topInset() const { return isPad ? 0 : windowInsets().top; }

// The stored choice counts on iPad only; on the iPhone the results are a list whatever is stored.
bool VQSearchVC::isGrid() const {
    return isPad && VQUserDefaults::GetDataforKey("SearchShowType").asString() == "SearchShowGrids";
}

// Made on first use and then kept. The stored list or grid choice is read here for the first
// layout; later switches go through showLayout.
const std::shared_ptr<MMJCollectionView>& VQSearchVC::collectionView() {
    if (collectionView_) return collectionView_;
    auto size = contentSize();
    double top = topInset(), w = size.width;
    collectionView_ = makeList({0, top, w, size.height - top});
    auto& cv = *collectionView_;
    // The results show under the search bar while it takes the keyboard: the
    // last of them scroll up above the keys.
    cv.adjustsForKeyboard = true;
    cv.registerSupplementary(CollectionElementKindSectionHeader, "headerview",
                             [] { return std::make_shared<VQSectionHeaderView>(); });
    cv.layout.itemSize = {w, 72};
    cv.layout.sectionInset = {0, 0, 20, 0};
    // Three columns share the width left by the 5 point insets on both sides: a width of 610 gives
    // (610 - 10) / 3 = 200 for each.
    if (isGrid()) {
        double iw = (w - 10) / 3;
        cv.layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 132.0 / 171);
        cv.layout.sectionInset = {0, 5, 0, 5};
    }
    // The smallest positive normal double: no visible gap, yet not exactly zero.
    cv.layout.minimumLineSpacing = std::numeric_limits<double>::min();
    cv.layout.minimumInteritemSpacing = std::numeric_limits<double>::min();
    return collectionView_;
}

// Builds the list first and the two bars after it, then runs an empty search, registers for
// changes and finally asks for the keyboard. The bars are added to the screen last because they
// have to lie over the list.
void VQSearchVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(isPad ? Color::clear() : VQColor::VQTableBgColor());
    if (isPad) {
        iPadContentView = view();
        // The list form unless the grid was chosen.
        auto type = VQUserDefaults::GetDataforKey("SearchShowType");
        // layoutBtnAction switches to the grid only when the list value is actually stored. With
        // nothing stored, its first tap would write the list form again instead of changing to the
        // grid.
        if (type.isNil() || type.asString() == "SearchShowList")
            VQUserDefaults::SaveData(foundation::Value("SearchShowList"), "SearchShowType");
    }
    double w = contentSize().width, top = topInset();
    view()->addSubview(collectionView());

    searchBarBgview = std::make_shared<View>(Rect{0, 0, w, top + kBarHeight});
    searchBarBgview->setBackgroundColor(VQColor::NavColor());
    // Room kept free on the right: 76 for Cancel and on iPad 40 more for the layout button. With a
    // width of 400 the bar is 400 - 8 - 76 = 316 wide and ends at 324, exactly where Cancel
    // begins.
    double barRoom = isPad ? 76 + 40 : 76;
    searchBar = std::make_shared<SearchBar>(Rect{8, top + 6, w - 8 - barRoom, 44});
    searchBar->setPlaceholder(localizedText("title_Search"));
    searchBar->setBackgroundImage(Image::fromColor(Color::clear(), {1, 1}));
    // The pointer shares ownership with the screen's own shared pointer while addressing its
    // delegate base, so no second owner count is created for the same object.
    searchBar->delegate = std::shared_ptr<SearchBarDelegate>(self(), static_cast<SearchBarDelegate*>(this));
    searchBar->accessibilityIdentifier = "searchBar";
    cancelBtn = std::make_shared<Button>(ButtonType::Custom, Rect{w - 76, top + 6, 68, 44});
    cancelBtn->setTitle(localizedText("Button_Cancel"));
    cancelBtn->setTitleColor(Color::rgb255(0, 196, 180));
    cancelBtn->addAction(ControlEventTouchUpInside, [this](Control&) { cancelBtnAction(); });
    searchBarBgview->addSubview(searchBar);
    searchBarBgview->addSubview(cancelBtn);
    if (isPad) {
        layoutBtn = std::make_shared<Button>(ButtonType::Custom, Rect{w - 76 - 40, top + 6, 36, 44});
        layoutBtn->accessibilityIdentifier = "layoutBtn";
        layoutBtn->setImage(Image::named(isGrid() ? "allscans_navbar_list" : "navbar_icon_view_card"));
        layoutBtn->addAction(ControlEventTouchUpInside, [this](Control&) { layoutBtnAction(); });
        searchBarBgview->addSubview(layoutBtn);
    }

    segmentView = std::make_shared<View>(Rect{0, top + kBarHeight, w, kScopeHeight});
    segmentView->setBackgroundColor(VQColor::NavColor());
    // One row per scope button: the member that receives it, its tag and its title key. The loop
    // below writes through the slot pointers, so the members are null until it has run.
    struct Scope {
        std::shared_ptr<Button>* slot;
        int tag;
        const char* key;
    } scopes[] = {{&allFilesBtn, 10, "Button_AllFiles"}, {&foldersBtn, 11, "Home_Folders"}, {&docsBtn, 12, "Home_Docs"}};
    // The three buttons fill the width between 16 point margins: a width of 392 gives 120 each, at
    // x 16, 136 and 256.
    double bw = (w - 32) / 3;
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{16 + bw * i, 6, bw, 32});
        b->tag = scopes[i].tag;
        b->setTitle(localizedText(scopes[i].key), ControlStateNormal);
        b->setTitle(localizedText(scopes[i].key), ControlStateSelected);
        b->setTitleColor(Color::rgb255(69, 69, 69).withAlpha(0.6), ControlStateNormal);
        b->setTitleColor(Color::rgb255(0, 196, 180), ControlStateSelected);
        b->addAction(ControlEventTouchUpInside, [this](Control& c) { segmentAction(static_cast<Button&>(c)); });
        segmentView->addSubview(b);
        *scopes[i].slot = b;
    }
    // The selected look and preBtn must start on the same button, because segmentAction flips both
    // the old and the new button rather than setting their states outright.
    allFilesBtn->setSelected(true);
    preBtn = allFilesBtn;

    auto& cv = *collectionView();
    PlaceHolderView::setDefaultNoDataImage(cv, nullptr);
    PlaceHolderView::setDefaultNoDataColor(cv, VQColor::VQNoDataColor());
    setHint();
    // Inside a folder the placeholder names it. A real folder's name is also passed separately as
    // the user's own words; the Starred title is the app's wording, so nothing is passed for it.
    if (vqFolder) {
        const bool starred = VQPublicLists::isStarred(vqFolder);
        const std::string scope = starred ? localizedText("Button_Starred") : vqFolder->name();
        searchBar->setPlaceholder(localizedText("title_Search") + " \"" + scope + "\"",
                                  starred ? std::vector<std::string>{} : std::vector<std::string>{scope});
    }
    // With no text numberOfSections answers 0, so the screen opens without rows or count line
    // whatever this search returns.
    reloadData("");
    // Repeats the search with the text now in the bar, so results follow documents and folders
    // changed elsewhere. The cast holds because the callback is handed the screen that registered
    // it.
    observe({"VQNotiDocHadChanged", "VQFolderHasChange"}, [](VQLibraryListVC& s) {
        auto& me = static_cast<VQSearchVC&>(s);
        me.reloadData(me.searchBar->text());
    });
    if (isPad) {
        observe({"searchLayoutHadChanged"}, [](VQLibraryListVC& s) { static_cast<VQSearchVC&>(s).searchLayoutHadChanged(); });
        // A band along the top of the scope bar.
        VQView::kAddSeparatorY(*segmentView, 2, VQColor::VQSegColor(), 2);
    }
    view()->addSubview(segmentView);
    view()->addSubview(searchBarBgview);
    // The scope bar comes forward first and the search bar after it, so that the scope bar slides
    // away behind the search bar when the list scrolls.
    view()->bringSubviewToFront(segmentView);
    view()->bringSubviewToFront(searchBarBgview);
    // The resting position of the scope bar. It stays at -1 until here, which makes
    // scrollViewDidScroll ignore scrolling that happens during the set-up.
    segy_ = segmentView->frame().y();
    if (!isPad) {
        searchBar->becomeFirstResponder();
        return;
    }
    // On iPad once the pop-over is up.
    std::weak_ptr<SearchBar> bar = searchBar;
    // The pop-over may be closed again within the 0.3 seconds. The weak pointer and the window
    // check make the late call do nothing then.
    foundation::RunLoop::main().postDelayed(0.3, [bar] {
        if (auto b = bar.lock(); b && b->window()) b->becomeFirstResponder();
    });
}

// Changes the item size, the button's icon and the drawing, but not the stored choice:
// layoutBtnAction writes that beforehand, and searchLayoutHadChanged comes when it has been
// written elsewhere.
void VQSearchVC::showLayout(bool grid) {
    auto& cv = *collectionView();
    double w = contentSize().width;
    if (grid) {
        double iw = (w - 10) / 3;
        cv.layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 132.0 / 171);
    } else {
        cv.layout.itemSize = {w, 72};
    }
    if (layoutBtn) layoutBtn->setImage(Image::named(grid ? "allscans_navbar_list" : "navbar_icon_view_card"));
    cv.reloadData();
}

void VQSearchVC::layoutBtnAction() {
    bool toGrid = VQUserDefaults::GetDataforKey("SearchShowType").asString() == "SearchShowList";
    VQUserDefaults::SaveData(foundation::Value(toGrid ? "SearchShowGrids" : "SearchShowList"), "SearchShowType");
    showLayout(toGrid);
}

void VQSearchVC::searchLayoutHadChanged() { showLayout(isGrid()); }

void VQSearchVC::viewWillAppear(bool animated) {
    VQLibraryListVC::viewWillAppear(animated);
    segmentView->setHidden(!VQSearch::showsScopes(vqFolder));
    // The screen draws its own bar, so the navigation bar goes while it shows; viewWillDisappear
    // brings it back for the next screen on the stack.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
    // Back from a pane of the pop-over: the list is drawn afresh in the form
    // chosen meanwhile.
    if (isPad && collectionView_) collectionView_->reloadData();
}

void VQSearchVC::viewWillDisappear(bool animated) {
    VQLibraryListVC::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

// Chooses the empty-state wording from the scope. All files speaks of folders and documents,
// except inside a folder without a scope bar, where it speaks of documents alone.
void VQSearchVC::setHint(const std::string& image) {
    std::string key;
    switch (scope()) {
        case VQSearch::Scope::Docs: key = "title_SearchD"; break;
        case VQSearch::Scope::Folders: key = "title_SearchF"; break;
        case VQSearch::Scope::AllFiles:
            key = (!vqFolder || VQSearch::showsScopes(vqFolder)) ? "title_SearchF&D" : "title_SearchD";
            break;
    }
    auto& cv = *collectionView();
    PlaceHolderView::setDefaultNoDataText(cv, localizedText(key));
    // Without a name the present image stays, so typing changes only the wording.
    if (!image.empty()) PlaceHolderView::setDefaultNoDataImage(cv, Image::named(image));
}

// Stores the hits before the redraw, since the row count and the cells are read from dataArray.
// The no-result message appears only after the Search key was pressed; while the user is still
// typing, the hint stays.
void VQSearchVC::reloadData(const std::string& text) {
    dataArray = VQSearch::search(vqFolder, text, scope());
    if (dataArray.empty() && clickSearch) {
        PlaceHolderView::setDefaultNoDataText(*collectionView(), localizedText("title_NoResult"));
        PlaceHolderView::setDefaultNoDataImage(*collectionView(), Image::named("empty_search"));
    }
    collectionView()->reloadData();
}

std::string VQSearchVC::countText() const {
    size_t n = dataArray.size();
    std::string text = searchBar ? searchBar->text() : "";
    // The count goes in before the typed text. The other way round, a question mark typed by the
    // user would be replaced by the number as well.
    if (VQPublic::appLanguage() == 1)
        return replaceAll(replaceAll(localizedText("title_resultContain"), "?", std::to_string(n)), "!", text);
    // Three hits for tax read "3 results containing 'tax'", a single one "1 result containing
    // 'tax'".
    return std::to_string(n) + " " + (n < 2 ? "result" : "results") + " containing '" + text + "'";
}

// Returning to the field after a finished search takes the no-result message away again. Clearing
// clickSearch keeps it away until the Search key is pressed once more. This replaces the inherited
// behaviour, which would open a search screen.
void VQSearchVC::searchBarTextDidBeginEditing(SearchBar&) {
    if (!clickSearch) return;
    setHint("sort_none");
    collectionView()->reloadData();
    clickSearch = false;
}

void VQSearchVC::searchBarTextDidChange(SearchBar&, const std::string& text) {
    reloadData(text);
    // Comes after the reload, so the hint's wording wins even if the reload has just put up the
    // no-result text.
    setHint();
}

void VQSearchVC::searchBarSearchButtonClicked(SearchBar& bar) {
    // Set before the reload, which reads it to decide on the no-result message.
    clickSearch = true;
    bar.resignFirstResponder();
    reloadData(bar.text());
}

void VQSearchVC::searchBarCancelButtonClicked(SearchBar&) { setHint("sort_none"); }

void VQSearchVC::segmentAction(Button& sender) {
    auto previous = preBtn.lock();
    // A tap on the current scope changes nothing; flipping it would leave no button selected.
    if (previous.get() == &sender) return;
    sender.setSelected(!sender.isSelected());
    if (previous) previous->setSelected(!previous->isSelected());
    // Must precede the two calls below, because both ask scope(), which reads preBtn.
    preBtn = std::static_pointer_cast<Button>(sender.shared_from_this());
    setHint();
    reloadData(searchBar->text());
}

void VQSearchVC::cancelBtnAction() {
    searchBar->resignFirstResponder();
    // On iPad the pop-over closes itself.
    if (isPad) return VQNotification::PostNotificationWithName("popContentDismiss");
    if (auto* nav = navigationController()) nav->pop(false);
}

// No typed text means no section and therefore no count line. The null check is needed because the
// list is on the screen before viewDidLoad has made the search bar.
int VQSearchVC::numberOfSections(CollectionView&) { return searchBar && !searchBar->text().empty() ? 1 : 0; }

int VQSearchVC::numberOfItems(CollectionView&, int) { return int(dataArray.size()); }

CollectionViewCellPtr VQSearchVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    bool grid = isGrid();
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(
        cv.dequeueReusableCell(grid ? VQDocCollectionCell::kGrids : VQDocCollectionCell::kList, ip));
    // A row outside the current results gets a blank cell instead of reading past the array.
    if (!cell || ip.row < 0 || ip.row >= int(dataArray.size())) return std::make_shared<CollectionViewCell>();
    cell->setIsList(!grid);
    auto item = dataArray[size_t(ip.row)];
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) cell->setVqDoc(doc);
    else cell->setVqFolder(std::dynamic_pointer_cast<VqFolder>(item));
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    // Results offer no selection.
    cell->SelectBtn->setHidden(true);
    cell->SelectBtnWidth = 0;
    cell->bgImageView->setHidden(true);
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<CollectionReusableView> VQSearchVC::viewForSupplementaryElement(CollectionView& cv,
                                                                                const std::string& kind,
                                                                                const IndexPath& ip) {
    auto header = std::dynamic_pointer_cast<VQSectionHeaderView>(cv.dequeueReusableSupplementaryView(kind, "headerview", ip));
    if (!header) return nullptr;
    // The library's section header serves as the count line: its large title and its own search
    // bar are hidden, and only the section title remains.
    header->setBackgroundColor(Color::clear());
    header->titleLbl->setHidden(true);
    header->searchBar->setHidden(true);
    header->sectionTitleLbl->setHidden(false);
    header->sectionTitleLbl->setText(countText(), {searchBar->text()});  // the words typed are the user's
    header->sectionTitleLbl->setTextColor(Color::rgb255(69, 69, 69).withAlpha(0.4));
    header->sectionTitleLbl->setFont(Font::named("SFProText-Regular", 14));
    header->setNeedsLayout();
    return header;
}

Size VQSearchVC::referenceSizeForHeader(CollectionView&, int) { return {contentSize().width, headerHeight()}; }

void VQSearchVC::didSelectItem(CollectionView&, const IndexPath& ip) {
    if (ip.row < 0 || ip.row >= int(dataArray.size())) return;
    auto item = dataArray[size_t(ip.row)];
    // Without a navigation stack there is nowhere to open the item, so the tap is dropped.
    auto* nav = navigationController();
    if (!nav) return;
    if (isPad) {
        // The iPad panes, on the pop-over's own stack.
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(item))
            nav->push(VQLibraryScreens::named("VQDocDetails_iPad", {{"vqDoc", foundation::Value(doc)}}), true);
        else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item))
            nav->push(VQLibraryScreens::named("VQFolderDetails_iPad", {{"vqFolder", foundation::Value(folder)}}), true);
        return;
    }
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) return pushHidingBar(VQLibraryScreens::docDetails(doc), true);
    // The last argument tells the folder screen that it was opened from search.
    if (auto folder = std::dynamic_pointer_cast<VqFolder>(item))
        pushHidingBar(VQLibraryScreens::folderDetails(folder, false, "searchVC"), true);
}

// Slides the scope bar away as the list moves up and brings it back as soon as the list is pulled
// down, whatever the distance to the top.
void VQSearchVC::scrollViewDidScroll(ScrollView& sv) {
    double H = segy_, h = kScopeHeight, O = sv.contentOffset().y, P = previewY_;
    // Ignores calls before the set-up is done and offsets beyond the end of the content, such as
    // the bounce at the bottom, whose spring back would otherwise look like scrolling up.
    // previewY_ keeps the last accepted offset.
    if (H < 0 || O + sv.frame().height() > sv.contentSize().height) return;
    Rect f = segmentView->frame();
    double y = f.y();
    // With a resting position of 100, an offset of 20 on the way down puts the bar at 80, and from
    // 44 on it stays at 56, wholly behind the search bar. Going back from offset 200 to 190 moves
    // it from 56 to 66, and it never passes 100.
    if (O <= 0) y = H;
    else if (O > P) y = O < h ? H - O : std::max(0.0, H - h);
    else if (y >= H) y = H;
    else y = std::min(H, y + (P - O));  // scrolling back: the bar comes down as far as the list went
    segmentView->setFrame({f.x(), y, f.width(), f.height()});
    previewY_ = O;
}
