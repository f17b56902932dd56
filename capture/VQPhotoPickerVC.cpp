/*
 * Shows an album's photos in a grid, lets the user choose up to a limit in numbered order, and
 * hands the decoded images to a delegate. The selection belongs to the navigation controller
 * around the grid, so picks survive a change of album. The grid first asks for photo access, then
 * loads its assets and title button; taps change the selection, whose callback refreshes the
 * bottom bar. Done decodes the picks on the import queue, answers the delegate on the main queue
 * and only then closes the picker. Screens that are no delegate get an adapter, which can turn
 * several images into a new document.
 */
#include "capture/VQPhotoPickerVC.h"

#include "capture/VQAccessHelp.h"
#include "capture/VQCameraVC.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Tools/Image/ImportQueue.h"
#include "capture/VQCameraDetailsVC.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/KeyControls.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/UnsavedWork.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQDate.h"
#include "store/VQPublic.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

// Taking the smaller of width and height gives the same value in portrait and landscape, so cell
// sizes based on it do not change when the device turns.
double shorterSide() {
    auto s = DeviceProfile::current().screenSize;
    return std::min(s.width, s.height);
}

// With no window yet, the device profile's insets stand in, so callers get a usable value at any
// time.
EdgeInsets windowInsets() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets();
    return DeviceProfile::current().safeAreaInsets;
}

}  // namespace

// ---- Access ----

void VQPhotoAccess::authorizationStatusAllow(const std::function<void()>& allowed, const std::function<void()>& denied) {
    // The visit is counted before the status is looked at, so callbacks that read the counter
    // already see this call included: a missing value becomes 1, and 1 becomes 2. Every call
    // counts, also those from the album title button.
    auto count = VQUserDefaults::GetDataforKey("UserHadEnterPhotos");
    VQUserDefaults::SaveData(foundation::Value(count.isNil() ? std::int64_t(1) : count.asInt() + 1), "UserHadEnterPhotos");
    using photos::AuthorizationStatus;
    // A known status is answered at once, inside this call, while an undecided one is answered
    // later from the main loop. Callers must cope with both, which is why they pass callbacks that
    // hold the screen weakly.
    switch (photos::PhotoLibrary::authorizationStatus()) {
        case AuthorizationStatus::Restricted:
        case AuthorizationStatus::Denied:
            if (denied) denied();
            break;
        case AuthorizationStatus::Authorized:
            if (allowed) allowed();
            break;
        case AuthorizationStatus::NotDetermined:
            // Both callbacks are captured by value: the parameters are references and may be gone
            // by the time the user answers the prompt.
            photos::PhotoLibrary::requestAuthorization([allowed, denied](AuthorizationStatus answer) {
                // The answer comes back on the main queue.
                foundation::RunLoop::main().post([answer, allowed, denied] {
                    if (answer == AuthorizationStatus::Authorized) {
                        if (allowed) allowed();
                    } else if (denied) {
                        denied();
                    }
                });
            });
            break;
    }
}

// ---- Selection ----

std::int64_t VQPhotoSelection::positionOf(const photos::Asset& a) const {
    // Positions count from 1, so that 0 is free to mean "not chosen". The third picture picked
    // gives 3.
    auto it = std::find(assets_.begin(), assets_.end(), a);
    return it == assets_.end() ? 0 : std::int64_t(it - assets_.begin()) + 1;
}

// The result tells three cases apart: a positive number is the position just given, a negative one
// is the position just freed, and 0 means nothing changed. With A, B and C chosen, toggling B
// returns -2 and C moves up to 2; toggling D then returns 3.
std::int64_t VQPhotoSelection::toggle(const photos::Asset& a) {
    auto it = std::find(assets_.begin(), assets_.end(), a);
    if (it != assets_.end()) {
        auto pos = std::int64_t(it - assets_.begin()) + 1;
        assets_.erase(it);
        // Called after the erase, so a listener that reads the count gets the new one.
        if (countChanged) countChanged();
        return -pos;
    }
    // The limit is tested only once the picture is known to be new, so a chosen picture can still
    // be dropped when the selection is full.
    if (assets_.size() >= maximumCount) return 0;  // at the limit: ignored, no message
    assets_.push_back(a);
    if (countChanged) countChanged();
    return std::int64_t(assets_.size());
}

// ---- Cell ----

class VQPhotoPickerCell : public CollectionViewCell {
public:
    VQPhotoPickerCell() {
        reuseIdentifier = "VQPhotoPickerCell";
        imageView = std::make_shared<uikit::ImageView>();
        imageView->setContentMode(ContentMode::ScaleAspectFill);
        imageView->setClipsToBounds(true);
        contentView()->addSubview(imageView);
        selectBtn = std::make_shared<Button>(ButtonType::Custom);
        selectBtn->layer().cornerRadius = 11;
        selectBtn->layer().borderWidth = 1.5;
        selectBtn->layer().borderColor = Color::white();
        selectBtn->titleLabel()->setFont(Font::boldSystem(13));
        selectBtn->setTitleColor(Color::white());
        contentView()->addSubview(selectBtn);
    }
    std::string className() const override { return "VQPhotoPickerCell"; }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        const auto b = bounds();
        imageView->setFrame(b);
        // The button keeps a 4 point gap to the top and right edges: in a cell 94 wide it starts
        // at 66 and ends at 90.
        selectBtn->setFrame({b.width() - 28, 4, 24, 24});
    }
    // Shows a position as toggle and positionOf count it. Zero or less clears the number and puts
    // the translucent black background back, which matters for a reused cell that showed a number
    // before.
    void showPosition(std::int64_t pos) {
        selectBtn->setTitle(pos > 0 ? std::to_string(pos) : "");
        selectBtn->setBackgroundColor(pos > 0 ? VQColor::VQMainColor() : Color::black().withAlpha(0.2));
    }
    std::shared_ptr<uikit::ImageView> imageView;
    std::shared_ptr<Button> selectBtn;
    // Identifier of the asset the cell was last filled for; compared before an image is set, so a
    // cell keeps only the picture of its current asset.
    std::string assetId;
};

// ---- Full-screen browser ----

namespace {

class VQPhotoBrowserVC : public ViewController {
public:
    std::string className() const override { return "VQPhotoBrowserVC"; }
    // Must be set before the view loads, because viewDidLoad requests the image and takes the
    // title from it.
    photos::Asset asset;
    std::function<void()> onClose;
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::black());
        auto b = view()->bounds();
        auto iv = std::make_shared<uikit::ImageView>(b);
        iv->setContentMode(ContentMode::ScaleAspectFit);
        iv->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        // View sizes are in points and the image request is in pixels, so both sides are
        // multiplied by the screen scale. A view 390 points wide at scale 3 asks for 1170 pixels.
        const double scale = DeviceProfile::current().scale;
        iv->setImage(Image::fromCoreImage(photos::PhotoLibrary::requestImage(asset, b.width() * scale, b.height() * scale,
                                                                             photos::ContentMode::AspectFit)));
        view()->addSubview(iv);
        setUserTitle(asset.filename);
    }
    // Fires whenever the view is about to go away, not just on a pop, so the callback must bear
    // being called more than once.
    void viewWillDisappear(bool animated) override {
        ViewController::viewWillDisappear(animated);
        if (onClose) onClose();
    }
};

}  // namespace

// ---- Grid screen ----

std::shared_ptr<VQPhotoPickerVC> VQPhotoPickerVC::photosCollectionController() {
    return std::make_shared<VQPhotoPickerVC>();
}

VQPhotoPickerVC::VQPhotoPickerVC() = default;

VQPhotoPickerVC::~VQPhotoPickerVC() {
    // The selection goes with the grid.
    if (auto* sel = selection()) {
        sel->countChanged = nullptr;
        sel->clear();
    }
}

// Null when the grid is not inside a navigation controller, or is inside one of another type.
// Everything that reads the selection or the picker's delegate goes through this check.
VQPhotoPickerNavigationController* VQPhotoPickerVC::container() const {
    return dynamic_cast<VQPhotoPickerNavigationController*>(navigationController());
}

// Points into the container, which owns the selection. Fetch it anew for each use instead of
// storing it, and expect null outside a picker container.
VQPhotoSelection* VQPhotoPickerVC::selection() const {
    auto* c = container();
    return c ? &c->selection : nullptr;
}

// Six cells to a line on an iPad and four elsewhere, with 3 points between them. For a shorter
// side of 390 the cell is (390 - 12) / 4 = 94.5; four cells and three gaps take 387, so a fourth
// always fits. On an iPad with 820, six cells and five gaps take 817.
double VQPhotoPickerVC::cellSide() { return isPad() ? (shorterSide() - 18) / 6 : (shorterSide() - 12) / 4; }

// The pixel budget for one imported picture is the area of the scan target, with the fraction cut
// off. doneAction passes it along with the target size itself.
std::int64_t VQPhotoPickerVC::importMaxPixels() {
    auto t = scanTargetSize();
    return std::int64_t(t.width * t.height);
}

// The sides keep the proportion 210 to 297 and are three times what mmchangetopt returns. The
// product is worked out in float and widened to double only at the end.
Size VQPhotoPickerVC::scanTargetSize() {
    const float w = VQPublic::mmchangetopt(210) * 3.0f, h = VQPublic::mmchangetopt(297) * 3.0f;
    return {double(w), double(h)};
}

// Builds the views without texts or actions; viewDidLoad adds those, and viewDidLayoutSubviews
// gives the bar and its buttons their frames. The frame given to the grid here is provisional too.
void VQPhotoPickerVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    root->setBackgroundColor(Color::white());
    setView(root);
    CollectionViewFlowLayout layout;
    layout.itemSize = {cellSide(), cellSide()};
    layout.minimumLineSpacing = layout.minimumInteritemSpacing = 3;
    grid = std::make_shared<CollectionView>(Rect{5, 5, root->bounds().width(), root->bounds().height()}, layout);
    grid->setBackgroundColor(Color::white());
    root->addSubview(grid);
    bottomBar = std::make_shared<View>();
    bottomBar->setBackgroundColor(Color::white());
    previewBtn = std::make_shared<Button>(ButtonType::Custom);
    originalBtn = std::make_shared<Button>(ButtonType::Custom);
    doneBtn = std::make_shared<Button>(ButtonType::Custom);
    doneBtn->layer().cornerRadius = 4;
    doneBtn->setBackgroundColor(VQColor::VQMainColor());
    doneBtn->setTitleColor(Color::white());
    doneBtn->titleLabel()->setFont(Font::system(15));
    previewBtn->setTitleColor(Color::rgb255(51, 51, 51));
    // The title colour alone shows the state: grey while nothing can be previewed, and for the
    // button below the main colour while it is selected.
    previewBtn->setTitleColor(Color::lightGray(), ControlStateDisabled);
    originalBtn->setTitleColor(Color::rgb255(51, 51, 51));
    originalBtn->setTitleColor(VQColor::VQMainColor(), ControlStateSelected);
    for (auto& b : {previewBtn, originalBtn, doneBtn}) {
        b->titleLabel()->setFont(Font::system(15));
        bottomBar->addSubview(b);
    }
    root->addSubview(bottomBar);
}

void VQPhotoPickerVC::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto* nav = navigationController()) {
        NavigationBarAppearance a;
        a.backgroundColor = VQColor::NavColor();
        a.shadowColor = Color::clear();
        a.backgroundEffect = false;
        auto& bar = nav->navigationBar();
        bar.translucent = false;  // the grid starts below the bar
        bar.standardAppearance = bar.compactAppearance = bar.scrollEdgeAppearance = a;
        nav->updateNavigationBar();
    }
    view()->setBackgroundColor(Color::white());
    // The buttons and the selection's callback capture this weak pointer. They are held by objects
    // that the picker or its container owns, so a strong one would form a cycle and keep the
    // picker alive.
    std::weak_ptr<VQPhotoPickerVC> weak = std::static_pointer_cast<VQPhotoPickerVC>(self());
    auto cancel = BarButtonItem::withTitle(localizedText("Button_Cancel"), [weak] {
        if (auto me = weak.lock()) me->cancelAction();
    });
    cancel->tintColor = VQColor::NavTitleColor();
    navigationItem().setLeftBarButtonItem(cancel);
    // The grid must already be in its container when the view loads, as it is when openPhotoPicker
    // builds it. Otherwise there is no selection to listen to and nothing can be chosen.
    if (auto* sel = selection())
        sel->countChanged = [weak] {
            if (auto me = weak.lock()) me->updateBottomBar();
        };
    previewBtn->setTitle(localizedText("Picker_Preview"));
    originalBtn->setTitle(localizedText("Picker_Original"));
    previewBtn->setEnabled(false);
    doneBtn->setEnabled(false);
    previewBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        auto me = weak.lock();
        if (me && me->selection() && me->selection()->count() > 0) {
            // The preview opens on the earliest pick. It is looked up in the album now shown, so
            // when that pick came from another album the search finds nothing and no browser
            // opens.
            auto first = me->selection()->assets().front();
            auto it = std::find(me->pictures.begin(), me->pictures.end(), first);
            if (it != me->pictures.end()) me->openBrowser(size_t(it - me->pictures.begin()));
        }
    });
    originalBtn->addAction(ControlEventTouchUpInside, [weak](Control& c) {
        c.setSelected(!c.isSelected());
        // The choice is kept in the selection, next to the assets, so it stays as it is when
        // another album is loaded.
        if (auto me = weak.lock(); me && me->selection()) me->selection()->originalQuality = c.isSelected();
    });
    doneBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->doneAction();
    });
    grid->registerCell("VQPhotoPickerCell", [] { return std::make_shared<VQPhotoPickerCell>(); });
    auto me = std::static_pointer_cast<VQPhotoPickerVC>(self());
    grid->dataSource = std::static_pointer_cast<CollectionViewDataSource>(me);
    grid->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(me));
    // Comes last: with access already granted it fills the grid and the bottom bar before it
    // returns, so the cell class, data source and titles must be in place by then.
    loadAlbum();
}

void VQPhotoPickerVC::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    const auto b = view()->bounds();
    // A bottom inset means the bar must reach below its buttons, hence the taller bar. The buttons
    // sit 8 points from its top in both cases.
    const double barH = windowInsets().bottom > 0 ? 80 : 46;
    bottomBar->setFrame({0, b.height() - barH, b.width(), barH});
    // As wide as the view and on its edges: the cells of a full line, spread
    // across it, end on the view's edges instead of running 5 points past
    // the right one (where the select buttons of the last column were cut).
    grid->setFrame({0, 5, b.width(), std::max(0.0, b.height() - barH - 5)});
    previewBtn->setFrame({12, 8, 80, 30});
    originalBtn->setFrame({b.width() / 2 - 70, 8, 100, 30});
    doneBtn->setFrame({b.width() - 112, 8, 100, 30});
    // The album list, open while the iPad turns, spans the width the view has
    // now and its dimmed background covers the whole view.
    if (dimBackground && dimBackground->superview()) dimBackground->setFrame(b);
    // The selected flag of the title button means the list is open. A list that is sliding shut is
    // still in the view but no longer selected, so a layout pass does not pull it down again.
    if (albumTable && albumTable->superview() && titleButton && titleButton->isSelected())
        albumTable->setFrame({0, 0, b.width(), dropDownHeight(b)});
}

void VQPhotoPickerVC::loadAlbum() {
    // The identifier is resolved afresh on each load. If it is empty or no longer found, the album
    // already held stays in use.
    if (!albumIdentifier.empty())
        if (auto c = photos::PhotoLibrary::collectionWithIdentifier(albumIdentifier)) album = *c;
    std::weak_ptr<VQPhotoPickerVC> weak = std::static_pointer_cast<VQPhotoPickerVC>(self());
    // The first callback may run before this call returns or long after it, when the picker may
    // have been closed; hence the weak pointer and the early return.
    VQPhotoAccess::authorizationStatusAllow(
        [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (!me->imageManager) me->imageManager = std::make_shared<photos::CachingImageManager>();
            // Images cached for the album shown before are dropped before the new assets are
            // fetched.
            me->imageManager->stopCachingImagesForAllAssets();
            me->pictures = photos::PhotoLibrary::fetchAssets(me->album, false);
            me->grid->setHidden(true);
            // The new assets must be in place before this, since the cells and their tap actions
            // address pictures by index.
            me->grid->reloadData();
            me->grid->setHidden(false);
            // The title button: the album's name and an arrow.
            auto& b = me->titleButton;
            // Made once and reused for later albums, so its tap action is added a single time.
            // Adding it on each load would toggle the list several times for one tap.
            if (!b) {
                b = std::make_shared<Button>(ButtonType::Custom);
                b->setBackgroundColor(Color::rgb255(248, 248, 248));
                b->layer().cornerRadius = 16;
                b->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
                b->setTitleColor(VQColor::NavTitleColor());
                b->accessibilityIdentifier = "albumTitle";
                b->addAction(ControlEventTouchUpInside, [weak](Control&) {
                    if (auto m = weak.lock()) m->titleButtonAction();
                });
            }
            // A regular album is a folder the user named; the smart ones are the system's.
            if (me->album.subtype == photos::kSubtypeAlbumRegular) b->setUserTitle(me->album.localizedTitle);
            else b->setTitle(me->album.localizedTitle);
            b->setImage(Image::named("navbar_icon_open"));
            // Measured after the title is set, because the button is as wide as its text plus 29
            // points. A title 80 points wide gives a button of 109.
            const double w = b->titleLabel()->intrinsicContentSize().width + 29;
            b->setFrame({0, 0, w, 32});
            b->layoutIfNeeded();
            VQButton::imagePositionStyle(*b, 1, 10);
            // Each load makes a new holder with the new width; adding the button to it takes the
            // button out of the previous one.
            auto holder = std::make_shared<View>(Rect{0, 0, w, 32});
            holder->addSubview(b);
            me->navigationItem().titleView = holder;
            if (auto* nav = me->navigationController()) nav->updateNavigationBar();
            me->updateBottomBar();
        },
        [weak] {
            // A refusal already on record is answered at once, which can be in the middle of
            // viewDidLoad. Posting lets that finish before an alert is presented over this screen.
            foundation::RunLoop::main().post([weak] {
                auto me = weak.lock();
                if (!me) return;
                // The counter already includes this call. A user who has just refused the system
                // prompt on the first visit has 1 and sees no second dialog; the next attempt
                // makes it 2 and brings up the way to the settings.
                if (VQUserDefaults::GetDataforKey("UserHadEnterPhotos").asInt() >= 2) {
                    auto alert = std::make_shared<AlertController>(localizedText("alert_PhotosAllowTitle"),
                                                                   localizedText("alert_PhotosAllowMessage"),
                                                                   AlertController::Style::Alert);
                    alert->addAction(localizedText("Button_PhotosDontAllow"), AlertAction::Style::Cancel);
                    alert->addAction(localizedText("Button_PhotosGoToSettings"), AlertAction::Style::Default,
                                     [weak](AlertAction&) {
                        if (auto me = weak.lock()) VQAccessHelp::show(*me, VQAccessHelp::Kind::Photos);
                    });
                    me->present(alert, true);
                }
                me->updateBottomBar();
            });
        });
    // Sets the bar for the time the user takes to answer the access prompt.
    updateBottomBar();
}

// Derives the whole state of the bar from the selection's count, so it can be called at any time
// and in any order. Three picks give the done text followed by "(3)"; without a container the
// count is taken as 0.
void VQPhotoPickerVC::updateBottomBar() {
    const std::size_t n = selection() ? selection()->count() : 0;
    previewBtn->setEnabled(n > 0);
    doneBtn->setEnabled(n > 0);
    doneBtn->setAlpha(n > 0 ? 1 : 0.5);
    const std::string title = n > 0 ? localizedText("Button_Done") + "(" + std::to_string(n) + ")"
                                    : localizedText("Button_Done");
    doneBtn->setTitle(title);
    doneBtn->accessibilityIdentifier = title;
}

CollectionViewCellPtr VQPhotoPickerVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQPhotoPickerCell>(cv.dequeueReusableCell("VQPhotoPickerCell", ip));
    if (!cell) cell = std::make_shared<VQPhotoPickerCell>();
    const std::size_t i = std::size_t(ip.item());
    // An index past the end gives a cell without a picture instead of reading outside the vector.
    if (i >= pictures.size()) return cell;
    const auto& asset = pictures[i];
    cell->assetId = asset.localIdentifier;
    const double cs = cellSide();
    cell->imageView->setFrame({0, 0, cs, cs});
    cell->selectBtn->setFrame({cs - 28, 4, 24, 24});
    // Decoded at the cell size (pixels), never at the photo's full size.
    const double side = isPad() ? (shorterSide() - 12) / 3 : cellSide();
    const double px = side * DeviceProfile::current().scale;
    // The manager exists only once access has been granted; until then there is no image to ask
    // for.
    auto image = imageManager ? imageManager->requestImage(asset, px, px, photos::ContentMode::AspectFill) : nullptr;
    if (cell->assetId == asset.localIdentifier) cell->imageView->setImage(Image::fromCoreImage(image));
    cell->showPosition(selection() ? selection()->positionOf(asset) : 0);
    cell->selectBtn->accessibilityIdentifier = "select" + std::to_string(i + 1);
    std::weak_ptr<VQPhotoPickerVC> weak = std::static_pointer_cast<VQPhotoPickerVC>(self());
    // A reused cell still carries the action of its former index. Left in place, one tap would
    // toggle that picture as well.
    cell->selectBtn->removeAllActions();
    // Capturing the index is enough because whoever replaces the pictures reloads the grid, which
    // builds these actions again.
    cell->selectBtn->addAction(ControlEventTouchUpInside, [weak, i](Control&) {
        if (auto me = weak.lock()) me->selectPicture(i);
    });
    cell->accessibilityIdentifier = asset.filename;
    return cell;
}

// Chooses or drops one picture and redraws no more than needed, guided by the sign that toggle
// returns.
void VQPhotoPickerVC::selectPicture(std::size_t index) {
    auto* sel = selection();
    if (!sel || index >= pictures.size()) return;
    auto r = sel->toggle(pictures[index]);
    if (r < 0) {
        grid->reloadData();  // every later number moves down
    } else if (r > 0) {
        // A new pick takes the last number and changes no other, so its own cell is enough. If no
        // cell can be had for it, cellForItem sets the number when one is next made.
        if (auto cell = std::dynamic_pointer_cast<VQPhotoPickerCell>(grid->cellForItem(IndexPath::forItem(int(index), 0))))
            cell->showPosition(r);
    }
    // Also reached when the limit stopped the pick; the count is then unchanged and the bar stays
    // as it was.
    updateBottomBar();
}

void VQPhotoPickerVC::didSelectItem(CollectionView&, const IndexPath& ip) { openBrowser(std::size_t(ip.item())); }

void VQPhotoPickerVC::openBrowser(std::size_t index) {
    if (index >= pictures.size()) return;
    auto browser = std::make_shared<VQPhotoBrowserVC>();
    browser->asset = pictures[index];
    std::weak_ptr<VQPhotoPickerVC> weak = std::static_pointer_cast<VQPhotoPickerVC>(self());
    // The cells are filled again when the browser goes away, so pictures and numbers match the
    // current selection.
    browser->onClose = [weak] {
        if (auto me = weak.lock()) me->grid->reloadData();
    };
    if (auto* nav = navigationController()) nav->push(browser, true);
}

void VQPhotoPickerVC::titleButtonAction() {
    if (!titleButton) return;
    // Switched before access is checked, because the callbacks read the new state to decide
    // whether to open or close.
    titleButton->setSelected(!titleButton->isSelected());
    std::weak_ptr<VQPhotoPickerVC> weak = std::static_pointer_cast<VQPhotoPickerVC>(self());
    VQPhotoAccess::authorizationStatusAllow(
        [weak] {
            auto me = weak.lock();
            if (!me) return;
            // The list is built anew on each tap, so albums added or emptied meanwhile are taken
            // into account. Rows index into it, which is why openDropDown reloads the table each
            // time.
            me->albumList.clear();
            for (auto& c : photos::PhotoLibrary::fetchSmartAlbums()) {
                if (c.subtype == photos::kSubtypeVideos) continue;
                // Empty albums go; an album of videos only stays (all assets count).
                if (photos::PhotoLibrary::fetchAssets(c, true).empty()) continue;
                me->albumList.push_back(c);
            }
            if (me->titleButton->isSelected()) me->openDropDown();
            else me->closeDropDown();
        },
        [weak] {
            // Without access there is no list to open, but one that is already open can still be
            // closed.
            if (auto me = weak.lock(); me && !me->titleButton->isSelected()) me->closeDropDown();
        });
}

// Allows 70 points for each album up to two thirds of the view, then adds the navigation bar and
// top inset. In a view 900 high, five albums give 350 and twenty give 600 instead of 1400, before
// the additions. It reads albumList, so the list must be filled first.
double VQPhotoPickerVC::dropDownHeight(const Rect& b) const {
    return std::min(70.0 * double(albumList.size()), b.height() * 2 / 3) + DeviceProfile::current().navigationBarHeight +
           windowInsets().top;
}

// The dimmed background and the table are created on first use and kept for later openings; their
// frames and rows are set again each time, as the view or the albums may have changed.
void VQPhotoPickerVC::openDropDown() {
    const auto b = view()->bounds();
    if (!dimBackground) {
        std::weak_ptr<VQPhotoPickerVC> weak = std::static_pointer_cast<VQPhotoPickerVC>(self());
        dimBackground = std::make_shared<Backdrop>(b, [weak] {
            if (auto me = weak.lock()) {
                // Clearing the flag here keeps it in step with the list: a tap on the background
                // closes it, and the next tap on the title must open it again.
                me->titleButton->setSelected(false);
                me->closeDropDown();
            }
        });
    }
    if (!albumTable) {
        albumTable = std::make_shared<TableView>(Rect{0, 0, b.width(), 0}, TableView::Style::Plain);
        albumTable->setBackgroundColor(Color::white());
        albumTable->rowHeight = 60;
        auto me = std::static_pointer_cast<VQPhotoPickerVC>(self());
        albumTable->dataSource = std::static_pointer_cast<TableViewDataSource>(me);
        albumTable->setDelegate(std::static_pointer_cast<TableViewDelegate>(me));
    }
    const double h = dropDownHeight(b);
    dimBackground->setFrame(b);
    // Starts exactly one table height above the view, so the animation only has to move it down to
    // 0.
    albumTable->setFrame({0, -h, b.width(), h});
    albumTable->reloadData();
    dimBackground->setBackgroundColor(Color::clear());
    // The background goes in first, so the table lies above it and receives the taps on its rows.
    view()->addSubview(dimBackground);
    view()->addSubview(albumTable);
    auto table = albumTable;
    auto dim = dimBackground;
    View::animate(0.25, [table, dim, b, h] {
        table->setFrame({0, 0, b.width(), h});
        dim->setBackgroundColor(Color::white().withAlpha(0.3));
    });
}

void VQPhotoPickerVC::closeDropDown() {
    // Makes closing harmless when the list was never opened or has already been removed, so
    // callers need not check.
    if (!albumTable || !albumTable->superview()) return;
    auto table = albumTable;
    auto dim = dimBackground;
    const double h = table->frame().height();
    View::animate(
        0.25,
        [table, dim, h] {
            table->setFrame({0, -h, table->frame().width(), h});
            dim->setBackgroundColor(Color::clear());
        },
        [table, dim](bool) {
            // Both views leave the hierarchy only after the slide has ended; until then their
            // superview still marks them as showing. The captured pointers keep them alive for the
            // whole animation.
            table->removeFromSuperview();
            dim->removeFromSuperview();
        });
}

TableViewCellPtr VQPhotoPickerVC::cellForRow(TableView& tv, const IndexPath& ip) {
    auto cell = std::make_shared<TableViewCell>();
    cell->setFrame({0, 0, tv.bounds().width(), 60});
    const std::size_t i = std::size_t(ip.row);
    if (i >= albumList.size()) return cell;
    const auto& c = albumList[i];
    // The same fetch serves the count and the cover, which is the first asset of the result.
    auto assets = photos::PhotoLibrary::fetchAssets(c, false);
    auto thumb = std::make_shared<uikit::ImageView>(Rect{16, 15, 30, 30});
    thumb->setContentMode(ContentMode::ScaleAspectFill);
    thumb->setClipsToBounds(true);
    const double px = 30 * DeviceProfile::current().scale;
    thumb->setImage(assets.empty() ? Image::named("empty_doc")
                                   : Image::fromCoreImage(photos::PhotoLibrary::requestImage(
                                         assets.front(), px, px, photos::ContentMode::AspectFill)));
    auto name = std::make_shared<Label>(Rect{58, 0, tv.bounds().width() - 74, 60});
    name->setFont(Font::named("PingFangSC-Medium", 15));
    // The title of a regular album is passed a second time in the list, following the distinction
    // loadAlbum makes between names typed by users and those of the system.
    name->setText(c.localizedTitle + "  (" + std::to_string(assets.size()) + ")",
                  c.subtype == photos::kSubtypeAlbumRegular ? std::vector<std::string>{c.localizedTitle}
                                                            : std::vector<std::string>{});
    name->accessibilityIdentifier = c.localizedTitle;
    cell->contentView()->addSubview(thumb);
    cell->contentView()->addSubview(name);
    return cell;
}

void VQPhotoPickerVC::didSelectRow(TableView& tv, const IndexPath& ip) { chooseAlbum(std::size_t(ip.row)); tv.deselectRow(ip, true); }

// The identifier is set before loadAlbum, which looks the album up by it; the stored album serves
// if that fails. The flag is cleared before the list closes, so a layout pass during the slide
// does not reopen it. The selection is left alone, and numbering goes on across albums.
void VQPhotoPickerVC::chooseAlbum(std::size_t row) {
    if (row >= albumList.size()) return;
    albumIdentifier = albumList[row].localIdentifier;
    album = albumList[row];
    loadAlbum();
    titleButton->setSelected(false);
    closeDropDown();
}

void VQPhotoPickerVC::cancelAction() { closePicker(); }

namespace {

// The alert that names the chosen pictures that could not be read.
std::shared_ptr<AlertController> unreadPicturesAlert(const std::vector<std::string>& names) {
    // Named one a line, up to a handful; the rest counted.
    constexpr std::size_t kNamed = 5;
    // With seven names the list holds five lines and a sixth that reports the remaining 2. Exactly
    // five names give no extra line.
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) list += (list.empty() ? "" : "\n") + names[i];
    if (names.size() > kNamed) {
        std::string more = localizedText("alert_PhotosUnreadMore");
        // The placeholder is replaced only if the localized text has one; otherwise the text is
        // used as it stands.
        if (auto at = more.find("%d"); at != std::string::npos) more.replace(at, 2, std::to_string(names.size() - kNamed));
        list += "\n" + more;
    }
    std::string message = localizedText("alert_PhotosUnread");
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, list);
    auto alert = std::make_shared<AlertController>(localizedText("alert_PhotosUnread_Title"), message,
                                                   AlertController::Style::Alert);
    alert->addAction(localizedText("Button_OK"), AlertAction::Style::Default);
    return alert;
}

}  // namespace

void VQPhotoPickerVC::doneAction() {
    auto* c = container();
    if (!c) return;
    auto delegate = c->pickerDelegate.lock();
    // The delegate is held weakly and may be gone. With nobody to take the images, the picker
    // closes without decoding anything.
    if (!delegate || (!delegate->implementsImagesInfos() && !delegate->implementsImages())) {
        closePicker();
        return;
    }
    VQLoadingView::sharedManager().showWithStatus("");
    if (doneBtn) doneBtn->setEnabled(false);  // one import at a time
    // Each picture is decoded on the import queue, so the interface goes on
    // drawing; the answer goes out on the main loop once all are, in the
    // order they were chosen. The load holds the picker and its delegate
    // until then.
    struct Load {
        std::shared_ptr<VQPhotoPickerVC> picker;
        std::shared_ptr<VQPhotoPickerDelegate> delegate;
        std::vector<photos::Asset> assets;
        std::vector<coreimage::ImagePtr> images;
        std::vector<std::string> unread;  // why each picture not read was not
        std::atomic<std::size_t> left{0};
    };
    // Shared by all the jobs and the final answer, so it lives until the last of them is done, and
    // the picker with it even if its screen is dismissed meanwhile.
    auto load = std::make_shared<Load>();
    load->picker = std::static_pointer_cast<VQPhotoPickerVC>(self());
    load->delegate = delegate;
    // A copy of the selection at this moment: indexes used by the jobs stay valid whatever happens
    // to the selection later.
    load->assets = c->selection.assets();
    // Sized before any job starts. Each job writes only to the slot of its own index and no vector
    // grows, so the jobs need no lock.
    load->images.resize(load->assets.size());
    load->unread.resize(load->assets.size());
    load->left = load->assets.size();
    // Runs once, on the main queue, after the last job. It sorts the results, tells the delegate,
    // closes the picker and reports what could not be read.
    auto answer = [load] {
        VQLoadingView::sharedManager().dismissLoad();
        auto& me = *load->picker;
        std::vector<coreimage::ImagePtr> images;
        std::vector<foundation::Dictionary> infos;
        std::vector<std::string> unreadNames;
        // Going by index restores the order of choice, whichever job finished first. If the second
        // of three pictures failed, the delegate gets the first and third, and images and infos
        // still match entry for entry.
        for (std::size_t i = 0; i < load->assets.size(); ++i) {
            if (!load->images[i]) {
                unreadNames.push_back(load->assets[i].filename);
                foundation::Log("Photo \"" + load->assets[i].filename + "\" not imported: " + load->unread[i]);
                continue;
            }
            images.push_back(std::move(load->images[i]));
            foundation::Dictionary info;
            info["filename"] = foundation::Value(load->assets[i].filename);
            infos.push_back(std::move(info));
        }
        // A delegate that supports both forms gets only the one with the infos. It is called even
        // when no picture could be read, so it must accept empty lists.
        if (load->delegate->implementsImagesInfos()) load->delegate->photosViewController(me, images, infos);
        else load->delegate->photosViewController(me, images);
        // closePicker may find nothing to go back to and leave the picker in place, so the button
        // has to work again.
        if (me.doneBtn) me.doneBtn->setEnabled(true);
        auto back = me.closePicker();
        // The user learns which pictures were left out, over the screen the
        // picker went back to (shown once it is on screen again).
        if (back && !unreadNames.empty()) back->present(unreadPicturesAlert(unreadNames), true);
    };
    // With no picture there is no job to bring the counter to zero, so the answer is queued
    // directly; otherwise the loading view would stay up.
    if (load->assets.empty()) return foundation::dispatch_async(foundation::mainQueue(), answer);
    const auto target = scanTargetSize();
    const auto maxPixels = importMaxPixels();
    for (std::size_t i = 0; i < load->assets.size(); ++i)
        importQueue().async([load, i, target, maxPixels, answer] {
            load->images[i] = photos::PhotoLibrary::requestImage(load->assets[i], target.width, target.height,
                                                                 photos::ContentMode::AspectFill, maxPixels,
                                                                 &load->unread[i]);
            // Counted down whether or not the picture could be read, after its slot is written.
            // For three pictures the jobs see 2, 1 and 0, and only the one that gets 0 queues the
            // answer. The atomic decrement also makes the other jobs' writes visible to it.
            if (--load->left == 0) foundation::dispatch_async(foundation::mainQueue(), answer);
        });
}

// Leaves the picker in one of two ways, depending on whether its navigation controller was
// presented or the grid was pushed after a camera screen. Returns the screen that comes back, so
// the caller can present over it, or null if there was nowhere to go.
ViewControllerPtr VQPhotoPickerVC::closePicker() {
    auto* nav = navigationController();
    if (!nav) return nullptr;
    if (auto* presenter = nav->presentingViewController()) {
        auto* c = container();
        auto from = c ? c->fromController.lock() : nullptr;
        if (from && from->className() == "VQCameraVC")
            if (auto* cam = dynamic_cast<VQCameraVC*>(from.get())) cam->reloadAppear();
        // Taken before the dismissal, while the presenter is still linked to this controller.
        auto back = presenter->self();
        nav->dismiss(true);
        return back;
    }
    for (auto& vc : nav->viewControllers())
        if (vc->className() == "VQCameraVC") {
            if (auto* cam = dynamic_cast<VQCameraVC*>(vc.get())) cam->reloadAppear();  // sets its session up again
            // A pointer of its own keeps the screen valid for the caller, whatever popTo does to
            // the stack.
            auto back = vc;
            nav->popTo(vc.get(), true);
            return back;
        }
    return nullptr;
}


// ---- Opening, and the base screens' answer ----

namespace {

// The answer of a base screen that is not itself a picker delegate.
class BaseScreenPhotosAnswer : public VQPhotoPickerDelegate {
public:
    // Holds the screen weakly, so a waiting answer does not keep a closed screen alive; the images
    // are then dropped.
    explicit BaseScreenPhotosAnswer(std::weak_ptr<BaseViewController> s) : screen(std::move(s)) {}
    std::weak_ptr<BaseViewController> screen;
    void photosViewController(ViewController&, const std::vector<coreimage::ImagePtr>& images,
                              const std::vector<foundation::Dictionary>&) override {
        if (auto s = screen.lock()) baseScreenPhotosResult(*s, images);
    }
};

}  // namespace

// Builds the picker, sets its limits and decides who receives the result, all before it is
// presented, since loading the view already reads the container's selection.
void openPhotoPicker(BaseViewController& opener) {
    auto grid = VQPhotoPickerVC::photosCollectionController();
    auto nav = std::make_shared<VQPhotoPickerNavigationController>(grid);
    nav->selection.maximumCount = 20;
    nav->allowVideos = false;
    nav->hideEmptyAlbums = true;
    auto openerPtr = std::static_pointer_cast<BaseViewController>(opener.self());
    nav->fromController = openerPtr;
    // An opener that is a delegate itself gets the images directly; the others go through the
    // adapter below.
    if (auto d = std::dynamic_pointer_cast<VQPhotoPickerDelegate>(openerPtr)) {
        nav->pickerDelegate = d;
    } else {
        auto answer = std::make_shared<BaseScreenPhotosAnswer>(openerPtr);
        nav->pickerDelegate = answer;
        // Kept for as long as the picker lives.
        static std::vector<std::shared_ptr<BaseScreenPhotosAnswer>> keep;
        // The picker holds its delegate weakly, so this list is what owns the adapters. Entries
        // whose screen has gone are removed the next time one is added, not when the picker
        // closes.
        keep.erase(std::remove_if(keep.begin(), keep.end(), [](auto& a) { return a->screen.expired(); }), keep.end());
        keep.push_back(answer);
    }
    nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    opener.present(nav, true);
}

void baseScreenPhotosResult(BaseViewController& screen, const std::vector<coreimage::ImagePtr>& images) {
    auto* nav = screen.navigationController();
    // Nothing is created when no picture was read, or when the screen has no navigation controller
    // to show a result in.
    if (images.empty() || !nav) return;
    if (images.size() == 1) {
        foundation::Dictionary args;
        args["layoutName"] = foundation::Value("VQCropVC");
        auto crop = VQScreenMakers::makeOrPlaceholder("VQCropVC", args);
        nav->push(crop, true);
        return;
    }
    const std::string name = screen.className();
    if (name == "VQFolderDetailsVC") return;  // works out a name only; nothing is saved
    auto dm = DataManager::shareInstance();
    auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
    if (!doc) return;
    auto t = foundation::Clock::now();
    const std::string base = localizedText("title_Doc") + " " + VQString::stringFromDate(t, "MMM dd, yyyy");
    doc->setName(VQUserClass::returnNameWithFk("", base));
    // The key has to be set before the pages arrive, because each of them stores it as its link to
    // the document.
    doc->setDocPk(VQUserClass::getUniqueUUID());
    doc->setDocFk("");
    doc->setCreateDate(t);
    doc->setModifyDate(t);
    doc->setIsSave(false);
    // Claimed while still marked as not saved and before the store is written, so the record is
    // never stored without its claim.
    unsavedwork::claim(*doc);
    dm->save();
    std::weak_ptr<BaseViewController> weak = std::static_pointer_cast<BaseViewController>(screen.self());
    // The document is captured strongly and the screen weakly: the pages must find their document,
    // while the screen may be closed during the work.
    screen.saveFilesWithImage(images, nullptr, doc, 1, [weak, doc](std::vector<std::shared_ptr<VqFile>> pages) {
        // The pages join their document whether or not the screen is still there.
        for (auto& p : pages) {
            p->setFilePk(VQUserClass::getUniqueUUID());
            // Each page is tied to the document twice, by key and by object reference; both must
            // name the same document.
            p->setFileFk(doc->docPk());
            p->setFile_doc(doc);
            p->setIsSave(false);
            p->setUserID(VQUserClass::deviceIdentifier());
        }
        // Written before the screen is looked up, so the pages are stored even when there is no
        // longer anywhere to show them.
        DataManager::shareInstance()->save();
        auto s = weak.lock();
        if (!s || !s->navigationController()) return;
        auto review = std::make_shared<VQCameraDetailsVC>();
        // The review screen gets the document and its pages before it is pushed, so they are there
        // when its view loads.
        review->vqDoc = doc;
        review->imageArray = pages;
        review->hidesBottomBarWhenPushed = true;
        s->navigationController()->push(review, true);
    });
}
