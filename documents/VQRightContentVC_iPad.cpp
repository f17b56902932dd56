/*
 * Shows the pages of one document in a pane, either as a grid or one large page per line, with a
 * title, a toolbar and a page counter that appears while scrolling. Selections and change events
 * arrive as notifications and pass through receivedSelectDoc, ReloadDocDetails and SetNilDoc,
 * which end in showDoc, in emptyPane, or in leaving the pane as it is. vqDoc, files and
 * toolBarHeight are the shared state: the layout methods and the collection view callbacks read
 * them, so they must be set before a layout or a reload. Follow-up screens are pushed when a
 * container is registered in VQControllerClass and are otherwise presented in a new container.
 */
#include "documents/VQRightContentVC_iPad.h"

#include <algorithm>
#include <cmath>

#include "documents/VQDocDetailsVC.h"
#include "documents/VQDocTools.h"
#include "documents/VQPageDetailsVC_iPad.h"
#include "documents/VQReorderDocVC.h"
#include "library/lists/VQImageLoader.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "settings/VQAppRateVC.h"
#include "shell/AppDelegate.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {
// A document counts as live when it exists, has a key and its delete flag is not "1". The
// selection methods use this test to choose between keeping and emptying the pane.
bool live(const std::shared_ptr<VqDoc>& d) { return d && !d->docPk().empty() && d->isDelete() != "1"; }
}  // namespace

VQRightContentVC_iPad::VQRightContentVC_iPad() : BaseViewController("") {}
VQRightContentVC_iPad::~VQRightContentVC_iPad() { VQNotification::removeObserver(this); }

// The callbacks turn this pointer into a weak one before capturing it, so a button or a posted
// block does not keep the pane alive.
std::shared_ptr<VQRightContentVC_iPad> VQRightContentVC_iPad::me() {
    return std::static_pointer_cast<VQRightContentVC_iPad>(self());
}

// Scales the page sizes from the pane's width. In landscape with W = 609 the big page is 331 x 467
// and the grid has three columns of (609 - 76) / 3 = 177.7. In portrait with W = 589 the big page
// is 362 x 510 and the grid has two columns of (589 - 85) / 2 = 252, or three when the pane is
// narrower than the screen's short side. Landscape uses three columns whatever that flag says.
VQRightContentVC_iPad::Sizes VQRightContentVC_iPad::itemSizes(double W, bool landscape, bool narrowerThanShortSide) {
    Sizes s;
    double gridWidth;
    if (landscape) {
        const double w = W * 331 / 609;
        s.big = {w, w * 467 / 331};
        gridWidth = (W - 25 - 13 - 13 - 25) / 3;
        s.columns = 3;
    } else {
        const double w = W * 362 / 589;
        s.big = {w, w * 510 / 362};
        s.columns = narrowerThanShortSide ? 3 : 2;
        gridWidth = narrowerThanShortSide ? (W - 25 - 13 - 13 - 25) / 3 : (W - 34 - 17 - 34) / 2;
    }
    // The height follows the width at 249:177, and the extra 20 is added after scaling, so it
    // stays the same at every width: a width of 252 gives 354.5 + 20 = 374.5.
    s.small = {gridWidth, 249 * gridWidth / 177 + 20};
    return s;
}

// Returns two parallel lists, text keys and icon names, paired by index, so a row must be added to
// or removed from both. Reordering needs at least two pages and mailing at least one; a document
// without pages keeps information and delete.
std::pair<std::vector<std::string>, std::vector<std::string>> VQRightContentVC_iPad::moreRows(std::size_t pages) {
    if (pages >= 2)
        return {{"Button_Reorder", "Setting_Emailtome", "Button_Information", "Button_Delete"},
                {"more_options_reorder", "more_options_email", "more_options_Information", "pic_preview_more_delete"}};
    if (pages == 1)
        return {{"Setting_Emailtome", "Button_Information", "Button_Delete"},
                {"more_options_email", "more_options_Information", "pic_preview_more_delete"}};
    return {{"Button_Information", "Button_Delete"}, {"more_options_Information", "pic_preview_more_delete"}};
}

// Decides whether a live document belongs to the list now open on the left. Type 0 takes any live
// document; type 1 takes those of the open folder, where having no folder means the document's own
// folder key must be empty. Other types take none.
bool VQRightContentVC_iPad::takesSelection(const std::shared_ptr<VqDoc>& doc) {
    if (!live(doc)) return false;
    auto registry = VQControllerClass::instance();
    if (registry->leftContentType == 0) return true;
    if (registry->leftContentType != 1) return false;
    auto folder = registry->allScansFolder;
    if (!folder) return doc->docFk().empty();
    // The starred folder accepts the document without comparing docFk, which names the folder the
    // document is stored in and would not match here.
    if (folder->folderPk() == AppDelegate::kStarredFolderKey) return true;
    return doc->docFk() == folder->folderPk();
}

// Read from the user defaults on each call, with no copy in the pane, so sizes, cell ids and
// insets follow the saved value as soon as it changes.
bool VQRightContentVC_iPad::isGrid() const { return VQUserDefaults::GetDataforKey(showTypeKey()).asBool(); }

bool VQRightContentVC_iPad::insideContainer() const { return VQControllerClass::instance()->popContentVC != nullptr; }

void VQRightContentVC_iPad::loadView() {
    const Size s = DeviceProfile::current().screenSize;
    auto root = std::make_shared<View>(Rect{0, 0, s.width, s.height});
    root->setBackgroundColor(VQColor::VQTableBgColor());
    root->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    setView(root);
    // These frames are starting values from the screen size; layoutViews replaces the frames of
    // the grid and the toolbar once the pane's real bounds are known.
    collectionView = std::make_shared<CollectionView>(Rect{0, 0, s.width, s.height - kToolBarHeight});
    collectionView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    root->addSubview(collectionView);
    toolView = std::make_shared<View>(Rect{0, s.height - kToolBarHeight, s.width, kToolBarHeight});
    toolView->setBackgroundColor(Color::white());
    toolView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin;
    struct B {
        std::shared_ptr<Button>* button;
        int tag;
        const char* icon;
        const char* title;
    } buttons[] = {{&addPageBtn, AddPage, "toolbar_icon_addpage", "Button_AddPage"},
                   {&shareBtn, Share, "toolbar_icon_share", "Button_Share"},
                   {&StarBtn, Star, "navbar_icon_star", "Button_Star"},
                   {&fileMoveBtn, Move, "more_options_move", "Button_Move"},
                   {&fileCopyBtn, Copy, "more_options_copy", "Button_Copy"},
                   {&moreBtn, More, "toolbar_icon_more", "Button_More"}};
    // The table holds pointers to the members, so one loop both builds the buttons and fills the
    // fields. The tag has two uses: toolAction switches on it, and layoutViews takes tag - AddPage
    // as the button's column, so the tags must run on without gaps in this order.
    for (auto& b : buttons) {
        auto btn = std::make_shared<Button>(ButtonType::Custom);
        btn->tag = b.tag;
        btn->setImage(Image::named(b.icon));
        btn->setTitle(localizedText(b.title));
        btn->setTitleColor(Color::rgb255(51, 51, 51));
        btn->titleLabel()->setFont(Font::system(11));
        toolView->addSubview(btn);
        *b.button = btn;
    }
    root->addSubview(toolView);
    topTitleView = std::make_shared<View>(Rect{0, 0, 400, 44});
    titleLbl = std::make_shared<Label>(Rect{0, 4, 360, 20});
    titleLbl->setFont(Font::named("SFProText-Semibold", 16));
    titleLbl->textAlignment = TextAlignment::Center;
    sizeLbl = std::make_shared<Label>(Rect{0, 24, 360, 16});
    sizeLbl->setFont(Font::system(11));
    sizeLbl->setTextColor(Color::rgb255(153, 153, 153));
    sizeLbl->textAlignment = TextAlignment::Center;
    renameBtn = std::make_shared<Button>(ButtonType::Custom, Rect{366, 7, 30, 30});
    renameBtn->setImage(Image::named("navbar_icon_rename"));
    renameBtn->accessibilityIdentifier = "navbar_icon_rename";
    for (auto& v : std::initializer_list<ViewPtr>{titleLbl, sizeLbl, renameBtn}) topTitleView->addSubview(v);
    pageLbl = std::make_shared<Label>(Rect{s.width / 2 - 35, 16, 70, 26});
    pageLbl->setFont(Font::system(13));
    pageLbl->setTextColor(Color::white());
    pageLbl->setBackgroundColor(Color::rgb255(0, 0, 0, 0.5));
    pageLbl->textAlignment = TextAlignment::Center;
    pageLbl->setHidden(true);
    // Added after the grid and the toolbar so that the counter is drawn above the pages.
    root->addSubview(pageLbl);
}

void VQRightContentVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    std::weak_ptr<VQRightContentVC_iPad> weak = me();
    for (auto& b : {addPageBtn, shareBtn, StarBtn, fileMoveBtn, fileCopyBtn, moreBtn})
        b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto s = weak.lock()) s->toolAction(c.tag);
        });
    VQDocTools::setUpPageGrid(*collectionView);
    collectionView->dataSource = std::static_pointer_cast<CollectionViewDataSource>(me());
    collectionView->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(me()));
    navigationItem().titleView = topTitleView;
    renameBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->renameBtnAction();
    });

    auto& toggle = RightButton();
    VQDocTools::setUpViewToggle(*toggle, isGrid(), [weak] {
        if (auto s = weak.lock()) s->ChangeView();
    });
    auto& select = RightButton_1();
    select->setImage(Image::named("allscans_navbar_select"));
    select->accessibilityIdentifier = "allscans_navbar_select";
    select->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->SelectAction();
    });
    navigationItem().rightBarButtonItems = {BarButtonItem::withCustomView(toggle), BarButtonItem::withCustomView(select)};

    // A document assigned before loading is shown at once. Without one, the call with an empty
    // object checks the registry and empties the pane when the current list has no live document.
    if (vqDoc) ReloadDataByDoc(vqDoc);
    else ReloadDocDetails({});
    // The observers are registered here and removed in the destructor. Each callback locks a weak
    // pointer first and does nothing once the pane is gone.
    VQNotification::addObserver(
        weak, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->ReloadDocDetails(n.object);
        },
        "VQNotiDocHadChanged");
    VQNotification::addObserver(
        weak, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->receivedSelectDoc(n.object);
        },
        "leftContentSelectDoc_iPad");
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->DocDetailsCelllongPress(VQDocTools::pressedCell(n.object));
        },
        "VQDocDetailsCelllongPress");
    // A pane inside the container posts this event from ChangeView and updates itself directly. A
    // pane outside it listens, so both follow one toggle. The condition is evaluated once, when
    // the view loads.
    if (!insideContainer())
        VQNotification::addObserver(
            weak, [weak](const foundation::Notification&) {
                if (auto s = weak.lock()) s->ChangeLayout();
            },
            "HadChangedLayout");
    if (!isSecondPane())
        VQNotification::addObserver(
            weak, [weak](const foundation::Notification&) {
                if (auto s = weak.lock()) s->collectionView->reloadData();
            },
            "VQNotiShowPageDetails");
}

void VQRightContentVC_iPad::computeSizes() {
    const double W = collectionView->bounds().width();
    const auto& d = DeviceProfile::current();
    const bool landscape = d.orientation == InterfaceOrientation::LandscapeLeft ||
                           d.orientation == InterfaceOrientation::LandscapeRight;
    const double shortSide = std::min(d.screenSize.width, d.screenSize.height);
    // The third argument compares the pane with the screen's short side. In portrait on a screen
    // 834 wide, a pane of 514 gets three grid columns of 146, while a full-width pane gets two of
    // 374.5. The lower limit of 1 keeps the big page from having no size before the first layout.
    auto sizes = itemSizes(std::max(W, 1.0), landscape, view()->bounds().width() < shortSide);
    bigSize = sizes.big;
    smallSize = sizes.small;
}

void VQRightContentVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Must come first: it sets the grid's frame, and the width read next comes from that frame.
    layoutViews();
    const double W = collectionView->bounds().width();
    computeSizes();
    // The grid is laid out again on the first pass and on later passes with a new width. Other
    // passes, such as a change of height alone, do not reload the cells.
    if (!viewDidLayout) {
        viewDidLayout = true;
        preWidth = W;
        ChangeLayout();
    } else if (W != preWidth) {
        preWidth = W;
        ChangeLayout();
    }
    VQAppRateVC::presentIfDue();
}

// Returns how far the navigation bar reaches down into the pane's view. A bar whose lower edge
// lies at y = 74 in the view's coordinates gives 74; a view that starts below the bar gives 0. A
// missing, hidden or detached bar also counts as 0, and the result is not larger than the view's
// height.
double VQRightContentVC_iPad::barOverlap() {
    auto* nav = navigationController();
    if (!nav || !isViewLoaded()) return 0;
    const auto& bar = nav->navigationBar();
    if (bar.isHidden() || !bar.superviewRaw()) return 0;
    const Rect inView = bar.convertRect(bar.bounds(), view().get());
    return std::clamp(inView.maxY(), 0.0, view()->bounds().height());
}

// Places the toolbar at the bottom and gives the pages what remains between it and the navigation
// bar. Without a document the toolbar is hidden and takes no height, so vqDoc and toolBarHeight
// must be up to date before this call.
void VQRightContentVC_iPad::layoutViews() {
    const Rect b = view()->bounds();
    const double h = vqDoc ? toolBarHeight : 0;
    toolView->setHidden(!vqDoc);
    toolView->setFrame({0, b.height() - h, b.width(), h});
    // The pages start below the navigation bar, also where the pane's view
    // reaches under it (a translucent bar).
    const double top = barOverlap();
    collectionView->setFrame({0, top, b.width(), std::max(0.0, b.height() - h - top)});
    const double bw = b.width() / 6;
    for (auto& btn : {addPageBtn, shareBtn, StarBtn, fileMoveBtn, fileCopyBtn, moreBtn}) {
        // Six equal columns: at a width of 600 each button is 100 wide. The height is capped at
        // 64, so any further toolbar height, such as the bottom safe area, stays free below the
        // buttons.
        btn->setFrame({bw * double(btn->tag - AddPage), 0, bw, std::min(h, 64.0)});
        VQButton::imagePositionStyle(*btn, 2, 3);
    }
}

// Applies the saved mode to the flow layout and then schedules a reload. The sizes are computed
// again because showDoc and ChangeView call this outside a layout pass. files must already be set,
// since a single page gets its own top inset.
void VQRightContentVC_iPad::ChangeLayout() {
    computeSizes();
    auto& l = collectionView->layout;
    l.minimumLineSpacing = 8;
    if (isGrid()) {
        l.sectionInset = EdgeInsets{13, 25, 20, 25};
        l.itemSize = smallSize;
        // Only a minimum: three columns of 177.7 at W = 609 fill 533 of the 559 points between the
        // insets, which leaves 26 for the two gaps, 13 each.
        l.minimumInteritemSpacing = 1;
        pageLbl->setHidden(true);
    } else {
        // A line holds one page, which the platform's flow layout centres.
        const double side = std::max(8.0, (collectionView->bounds().width() - bigSize.width) / 2);
        // At a pane width of 609 with a 331 wide page, each side gets (609 - 331) / 2 = 139. The
        // lower limit of 8 keeps a margin when the page nearly fills the width.
        l.sectionInset = EdgeInsets{13, side, 20, side};
        l.itemSize = bigSize;
        // A single page is centred vertically in the space between the bar and the toolbar. With a
        // view height of 1000, an overlap of 74, a page of 510 and a toolbar of 64, the top inset
        // is (1000 - 74 - 510 - 64) / 2 = 176.
        if (files.size() == 1)
            l.sectionInset.top = (view()->bounds().height() - barOverlap() - bigSize.height - toolBarHeight) / 2;
    }
    std::weak_ptr<VQRightContentVC_iPad> weak = me();
    // The layout values change now, but the cells reload on a later turn of the main loop, outside
    // any layout pass that is calling this method. Until then the grid may still hold cells of the
    // old mode.
    foundation::RunLoop::main().post([weak] {
        if (auto s = weak.lock()) {
            ++s->gridReloads;
            s->collectionView->reloadData();
        }
    });
}

void VQRightContentVC_iPad::ChangeView() {
    auto& toggle = RightButton();
    toggle->setSelected(!toggle->isSelected());
    // Saved before the event and before ChangeLayout, because both lead to isGrid, which reads the
    // stored value.
    VQUserDefaults::SaveData(foundation::Value(toggle->isSelected()), showTypeKey());
    if (insideContainer()) VQNotification::PostNotificationWithName("HadChangedLayout");
    ChangeLayout();
}

// Makes a non-null document the shown one and takes a fresh list of its pages. The caller sets
// toolBarHeight first when it should change; a refresh from ReloadDocDetails keeps the height
// already in use. vqDoc and files are assigned at the top because the star, the layout and the
// toolbar below depend on them.
void VQRightContentVC_iPad::showDoc(const std::shared_ptr<VqDoc>& doc) {
    vqDoc = doc;
    files = doc->files();
    doc->coverFile();
    titleLbl->setUserText(doc->name());
    if (!files.empty()) {
        sizeLbl->setHidden(false);
        sizeLbl->setText(VQDocTools::sizeLine(files));
        titleLbl->setFrame({0, 4, titleLbl->frame().width(), 20});
    } else {
        sizeLbl->setHidden(true);
        // Without the size line the title moves to the middle of the 44 high title view: 12 + 20 /
        // 2 = 22.
        titleLbl->setFrame({0, 12, titleLbl->frame().width(), 20});
    }
    VQDocTools::enableForPages({shareBtn, RightButton_1()}, !files.empty(), 0.3);
    RightButton()->setHidden(false);
    RightButton_1()->setHidden(false);
    renameBtn->setHidden(false);
    updateStar();
    ChangeLayout();
    if (isViewLoaded()) layoutViews();
    setNavigationBarColor(Color::white());
}

void VQRightContentVC_iPad::updateStar() { VQDocTools::showStar(*StarBtn, vqDoc && vqDoc->isStar()); }

void VQRightContentVC_iPad::setNavigationBarColor(const Color& color) {
    // Stored before the check for a navigation controller, so a colour chosen while the pane has
    // none is not lost.
    navBarColor_ = color;
    auto* nav = navigationController();
    if (!nav) return;  // applied when the pane appears
    auto& bar = nav->navigationBar();
    // From system version 15 on the bar takes its colour through appearance objects; before that,
    // the background image and the tint are set directly.
    if (DeviceProfile::current().systemVersion >= 15) {
        setOpaqueBarAppearance(bar, color);
    } else {
        bar.setBackgroundImage(Image::fromColor(color, {1, 1}));
        bar.barTintColor = color;
        bar.setBackgroundColor(color);
    }
    bar.setNeedsDisplay();
}

void VQRightContentVC_iPad::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The bar belongs to the navigation controller and is shared with the other screens on its
    // stack, so the pane applies its own colour again whenever it comes back.
    setNavigationBarColor(navBarColor_);
}

// Replaces the shown pages alone; vqDoc, the title and the size line stay. The next showDoc reads
// the document's own list again and overrides this one.
void VQRightContentVC_iPad::setShownPages(const std::vector<std::shared_ptr<VqFile>>& pages) {
    files = pages;
    ++gridReloads;
    collectionView->reloadData();
}

void VQRightContentVC_iPad::renameBtnAction() { renameDialog.open(*this, vqDoc, vqDoc); }

void VQRightContentVC_iPad::DocDetailsCelllongPress(const std::shared_ptr<VQDocDetailsCell>& cell) {
    // The remembered cell also matters to the scroll handlers: beginScrollLabel is told whether it
    // still exists, and endScroll receives it when the scroll stops.
    if (VQDocTools::rememberPressedCell(pressCell, cell, files)) pageLbl->setHidden(true);
}

void VQRightContentVC_iPad::ReloadDataByDoc(const std::shared_ptr<VqDoc>& doc) {
    if (!doc) return emptyPane();
    const double narrower = view()->bounds().width() < DeviceProfile::current().screenSize.width;
    // A pane that spans the whole screen width adds the bottom safe area, so the toolbar reaches
    // the screen's edge. The second pane and a narrower pane use the plain height.
    toolBarHeight = isSecondPane() || narrower ? kToolBarHeight : DeviceProfile::current().safeAreaInsets.bottom + kToolBarHeight;
    showDoc(doc);
}

// Clears the document before the layout, which makes layoutViews hide the toolbar and lets the
// grid use its space. The tap and toolbar handlers return early while vqDoc is null. The registry
// is not touched; callers reset its remembered document themselves.
void VQRightContentVC_iPad::emptyPane() {
    vqDoc = nullptr;
    files.clear();
    titleLbl->setText("");
    sizeLbl->setText("");
    RightButton()->setHidden(true);
    RightButton_1()->setHidden(true);
    renameBtn->setHidden(true);
    toolBarHeight = 0;
    ++gridReloads;
    collectionView->reloadData();
    if (isViewLoaded()) layoutViews();
    setNavigationBarColor(VQColor::VQTableBgColor());
}

// For a pane that is not the second one there are three outcomes: a document that fits the open
// list is shown, a live document from elsewhere leaves the pane unchanged, and a missing or
// deleted one goes to SetNilDoc.
void VQRightContentVC_iPad::receivedSelectDoc(const foundation::Value& object) {
    auto doc = object.objectAs<VqDoc>();
    if (isSecondPane()) {
        // The second pane only refreshes its own document.
        if (doc && vqDoc && doc->docPk() == vqDoc->docPk()) {
            toolBarHeight = kToolBarHeight;
            showDoc(doc);
        }
        return;
    }
    pageLbl->setHidden(true);
    if (doc && takesSelection(doc)) {
        toolBarHeight = DeviceProfile::current().safeAreaInsets.bottom + kToolBarHeight;
        showDoc(doc);
        return;
    }
    if (doc && live(doc)) return;  // a document of another folder: ignored
    SetNilDoc(object);
}

// Decides whether a missing or deleted document clears the pane. The registry's remembered
// document for the open list is the measure: while it is live, the pane keeps what it shows; if it
// is absent or deleted, the pane empties.
void VQRightContentVC_iPad::SetNilDoc(const foundation::Value& object) {
    auto registry = VQControllerClass::instance();
    auto doc = object.objectAs<VqDoc>();
    if (doc && registry->leftContentType == 1) {
        auto folder = registry->allScansFolder;
        // With a deleted document that is not in the open folder, or with no folder open, the pane
        // empties without looking at allScansDoc.
        if (!folder || doc->docFk() != folder->folderPk()) return emptyPane();
    }
    if (registry->leftContentType == 0 && registry->recentsDoc) {
        if (!live(registry->recentsDoc)) emptyPane();
        return;
    }
    if (registry->leftContentType == 1 && registry->allScansDoc) {
        if (!live(registry->allScansDoc)) emptyPane();
        return;
    }
    emptyPane();
}

// Handles change events. With a document in the event, the pane reacts if it is the very object
// being shown and ignores the rest. Without one, the change could concern anything, so the
// remembered document of the open list is checked again and the pane is either emptied or
// refreshed.
void VQRightContentVC_iPad::ReloadDocDetails(const foundation::Value& object) {
    if (isSecondPane()) return receivedSelectDoc(object);
    if (auto doc = object.objectAs<VqDoc>()) {
        if (vqDoc && doc == vqDoc) receivedSelectDoc(object);
        return;
    }
    auto registry = VQControllerClass::instance();
    if (registry->leftContentType == 0) {
        if (!live(registry->recentsDoc)) {
            registry->recentsDoc = nullptr;
            emptyPane();
        } else if (vqDoc) {
            showDoc(vqDoc);
        }
    } else if (registry->leftContentType == 1) {
        auto d = registry->allScansDoc;
        // The folder test matters after a move: a document that is still live but no longer in the
        // open folder is forgotten and the pane empties.
        if (!live(d) || !takesSelection(d)) {
            registry->allScansDoc = nullptr;
            emptyPane();
        } else if (vqDoc) {
            showDoc(vqDoc);
        }
    }
}

CollectionViewCellPtr VQRightContentVC_iPad::cellForItem(CollectionView& cv, const IndexPath& ip) {
    // Each mode has its own reuse id, so a cell built for the grid is not handed out for a big
    // page after the mode changes.
    const std::string id = isGrid() ? "VQDocDetailsCell_s" : "VQDocDetailsCell";
    auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(cv.dequeueReusableCell(id, ip));
    if (!cell) cell = std::make_shared<VQDocDetailsCell>(id);
    cell->nibName = id;
    cell->BassVC = me();
    const size_t i = size_t(ip.item());
    // Pages are numbered from 1 for the cell, so item 0 gets position 1. An index past the end
    // gives the cell a null page instead of reading outside the list.
    cell->setVqfile(i < files.size() ? files[i] : nullptr, std::int64_t(i) + 1);
    // A reused cell can still carry the arrow menu opened on its previous page; it is dismissed so
    // that it does not show on another one.
    if (auto menu = std::dynamic_pointer_cast<VQArrowView>(cell->arrowView->viewWithTag(VQArrowView::kViewTag)))
        menu->DismissArrow();
    return cell;
}

void VQRightContentVC_iPad::willDisplayCell(CollectionView&, CollectionViewCell& c, const IndexPath& ip) {
    auto* cell = dynamic_cast<VQDocDetailsCell*>(&c);
    const size_t i = size_t(ip.item());
    if (!cell || i >= files.size() || !files[i]) return;
    // The image is requested when the cell is about to appear, at the current item size, so the
    // request matches the mode in use.
    VQImageLoader::shared().setPageImage(cell->imageView, files[i], collectionView->layout.itemSize);
    cell->setHidden(false);
}

void VQRightContentVC_iPad::didSelectItem(CollectionView&, const IndexPath& ip) {
    if (size_t(ip.item()) < files.size()) openPage(ip.item());
}

// Gives the 1-based number of the page at the middle of the visible area, for the mode with one
// page per line. With a page height of 510 the pitch is 518; a view 900 high at offset 0 gives 450
// / 518, rounded up to 1, and at offset 600 it gives 1050 / 518, rounded up to 3. The result is
// not limited to the page count here, so callers pass the count along with it.
long VQRightContentVC_iPad::pageUnderMiddle(const ScrollView& sv) const {
    const double pitch = bigSize.height + 8;
    if (pitch <= 0) return 0;
    return long(std::ceil((sv.contentOffset().y + sv.bounds().height() / 2) / pitch));
}

// Every offset change only updates the label's text; a drag shows it and the
// end of the scroll hides it.
void VQRightContentVC_iPad::scrollViewDidScroll(ScrollView& sv) {
    // The block reads the pane's own collection view, not sv, because it may run later from the
    // main loop, when the reference could be out of date. On the main thread it runs at once.
    auto update = [weak = std::weak_ptr<VQRightContentVC_iPad>(me())] {
        auto s = weak.lock();
        if (s && s->collectionView) VQDocTools::setPageLabelText(*s->pageLbl, s->pageUnderMiddle(*s->collectionView), s->files.size());
    };
    if (foundation::RunLoop::main().isMainThread()) update();
    else foundation::RunLoop::main().post(update);
}

void VQRightContentVC_iPad::scrollViewWillBeginDragging(ScrollView& sv) {
    VQDocTools::beginScrollLabel(*pageLbl, isGrid(), pressCell.lock() != nullptr, pageUnderMiddle(sv), files.size());
}

void VQRightContentVC_iPad::scrollViewDidEndDragging(ScrollView& sv, bool willDecelerate) {
    // When the grid still glides after the finger lifts, the end is left to
    // scrollViewDidEndDecelerating. The check on sv keeps the counter visible if another drag has
    // already begun.
    if (!willDecelerate && !sv.isDragging() && !sv.isDecelerating()) VQDocTools::endScroll(*pageLbl, pressCell);
}

void VQRightContentVC_iPad::scrollViewDidEndDecelerating(ScrollView& sv) {
    if (!sv.isDragging() && !sv.isDecelerating()) VQDocTools::endScroll(*pageLbl, pressCell);
}

// The two modes use different arguments. Inside a container vc is pushed and contentType and args
// are ignored; outside one vc is ignored, so callers pass null, and the new container gets
// contentType, the document and args. The types passed from here are 2 for selecting, 3 for
// moving, 4 for copying, 5 for a page and 6 for reordering.
void VQRightContentVC_iPad::openFollowUp(const ViewControllerPtr& vc, int contentType, const VQScreenMakers::Args& args) {
    if (insideContainer()) {
        if (auto* nav = navigationController()) nav->push(vc, true);
        return;
    }
    VQScreenMakers::Args a = args;
    a["contentType"] = foundation::Value(std::int64_t(contentType));
    if (vqDoc) a["vqDoc"] = foundation::Value(vqDoc);
    auto pop = VQPageTools::makeScreen("VQPopContentVC_iPad", a);
    // This style keeps the screens below in place, so the pane stays visible behind any part the
    // container leaves uncovered.
    pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(pop, false);
}

// Takes a 0-based index, unlike the 1-based positions given to the cells.
void VQRightContentVC_iPad::openPage(std::int64_t index) {
    if (!vqDoc) return;
    if (insideContainer()) {
        auto viewer = std::make_shared<VQPageDetailsVC_iPad>();
        viewer->vqDoc = vqDoc;
        viewer->currentIndex = index;
        if (auto* nav = navigationController()) nav->push(viewer, true);
        return;
    }
    openFollowUp(nullptr, 5, {{"currentIndex", foundation::Value(index)}});
}

void VQRightContentVC_iPad::SelectAction() {
    if (!vqDoc) return;
    if (insideContainer()) openFollowUp(VQPageTools::makeScreen("VQSelectVC_iPad", {{"vqDoc", foundation::Value(vqDoc)}}), 2, {});
    else openFollowUp(nullptr, 2, {});
}

void VQRightContentVC_iPad::toolAction(int tag) {
    if (!vqDoc) return;
    // The share, move and copy screens take a list of documents, so the single document is wrapped
    // in an array.
    auto docArray = foundation::Value(foundation::Array{foundation::Value(vqDoc)});
    switch (tag) {
        case AddPage: {
            auto args = VQDocTools::addPagesArgs(vqDoc);
            args["layout"] = foundation::Value("VQCameraVC_iPad");
            auto camera = VQPageTools::makeScreen("VQCameraVC", args);
            // If the pane's screen was itself presented, the camera gets its own navigation
            // controller on top; otherwise it is pushed from this pane.
            if (presentingViewController()) {
                auto nav = std::make_shared<NavigationController_iPad>(camera);
                nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
                present(nav, true);
            } else {
                VQControllerClass::PushControllerFrom(*this, camera);
            }
            break;
        }
        case Share: {
            auto share = VQPageTools::makeScreen("VQShareVC", {{"layout", foundation::Value("VQShareVC_iPad")}, {"shareArray", docArray}});
            share->modalPresentationStyle = ModalPresentationStyle::FormSheet;
            // Stops the sheet from being dismissed by a swipe, so it has to be closed through its
            // own controls.
            share->modalInPresentation = true;
            present(share, true);
            break;
        }
        case Star: {
            const bool star = VQDocTools::toggleStar(*vqDoc);
            updateStar();
            // A document that loses its star while the starred folder is selected no longer
            // belongs in that list. allScansDoc is cleared before the event is posted without an
            // object, so ReloadDocDetails finds no live document for that list and empties the
            // pane.
            if (!star && VQUserDefaults::GetDataforKey("iPad_SelectFolderIsStarred").asBool()) {
                VQControllerClass::instance()->allScansDoc = nullptr;
                VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
                break;
            }
            // The event carries the shown object itself, so this pane also passes the identity
            // test in ReloadDocDetails and refreshes.
            VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqDoc));
            VQDocTools::showStarMessage(star);
            break;
        }
        case Move:
        case Copy: {
            // Inside a container one screen serves both actions and tells them apart by this
            // value, 1 for moving and 0 for copying; outside, the content type makes the
            // difference.
            const std::int64_t type = tag == Move ? 1 : 0;
            if (insideContainer())
                openFollowUp(VQPageTools::makeScreen("VQMoveVC_iPad", {{"vqDoc", foundation::Value(vqDoc)},
                                                                       {"type", foundation::Value(type)},
                                                                       {"managerArray", docArray}}),
                             0, {});
            else
                openFollowUp(nullptr, tag == Move ? 3 : 4, {{"managerArray", docArray}});
            break;
        }
        case More:
            VQPageTools::presentMoreSheet(*this, VQPageTools::moreSheet(moreRows(files.size()), std::static_pointer_cast<DocMoreDelegate>(me()), 3),
                                          moreBtn);
            break;
        default: break;
    }
}

// Actions are found by their localized title because row numbers shift with the page count: delete
// is row 3 with two or more pages, row 2 with one and row 1 with none. A new row in moreRows needs
// a matching branch here.
void VQRightContentVC_iPad::DocMoreDidSelectedIndexPath(const IndexPath& ip, const std::string&, std::uint64_t,
                                                        VQDocMoreVC& vc) {
    const size_t row = size_t(ip.row);
    if (row >= vc.titleArray.size() || !vqDoc) return;
    const std::string title = vc.titleArray[row];
    if (title == localizedText("Button_Reorder")) {
        if (insideContainer()) {
            // No result callback: the reorder's change event refreshes the pane.
            openFollowUp(VQPageTools::reorderScreen(vqDoc, vqDoc->files(), nullptr), 6, {});
        } else {
            openFollowUp(nullptr, 6, {});
        }
    } else if (title == localizedText("Setting_Emailtome")) {
        // Mailing uses the same share screen as the Share button, with isEmail set.
        auto share = VQPageTools::makeScreen("VQShareVC", {{"layout", foundation::Value("VQShareVC_iPad")},
                                                           {"shareArray", foundation::Value(foundation::Array{foundation::Value(vqDoc)})},
                                                           {"isEmail", true}});
        share->modalPresentationStyle = ModalPresentationStyle::FormSheet;
        share->modalInPresentation = true;
        present(share, true);
    } else if (title == localizedText("Button_Information")) {
        VQDocInfoView::showForDoc(*vqDoc);
    } else if (title == localizedText("Button_Delete")) {
        // The right pane empties on the change event; the second pane leaves.
        std::weak_ptr<VQRightContentVC_iPad> weak = me();
        deleteCard = VQDocTools::confirmDelete(vqDoc, [weak] {
            auto s = weak.lock();
            if (s && s->isSecondPane())
                if (auto* nav = s->navigationController()) nav->pop(true);
        });
    }
}
