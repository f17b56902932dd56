#pragma once
// The photo-library picker: a grid of one album's pictures (newest first)
// with an album drop-down under the title, numbered selection up to a limit,
// a bottom bar with preview, original-quality and Done, and the result step
// that fetches the chosen pictures at scanning size for the opener.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/foundation/Value.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"

namespace foundation {
class Queue;
}
class BaseViewController;

// The opener's side: the chosen pictures, with an info dictionary each.
class VQPhotoPickerDelegate {
public:
    virtual ~VQPhotoPickerDelegate() = default;
    virtual bool implementsImagesInfos() const { return true; }
    virtual void photosViewController(uikit::ViewController& picker, const std::vector<coreimage::ImagePtr>& images,
                                      const std::vector<foundation::Dictionary>& infos) {}
    virtual bool implementsImages() const { return false; }
    virtual void photosViewController(uikit::ViewController& picker, const std::vector<coreimage::ImagePtr>& images) {}
};

// The photo-library access check, counting the checks in "UserHadEnterPhotos".
class VQPhotoAccess {
public:
    // Calls `allowed` or `denied` (or neither for an unknown status) on the main loop's turn.
    static void authorizationStatusAllow(const std::function<void()>& allowed, const std::function<void()>& denied);
};

// The ordered selection: 1-based positions, at most maximumCount pictures.
class VQPhotoSelection {
public:
    std::size_t maximumCount = 20;
    bool originalQuality = false;
    // The new 1-based position when added, a negative value when removed, 0
    // when the limit refuses it.
    std::int64_t toggle(const photos::Asset& asset);
    std::int64_t positionOf(const photos::Asset& asset) const;  // 0 when not chosen
    const std::vector<photos::Asset>& assets() const { return assets_; }
    std::size_t count() const { return assets_.size(); }
    void clear() { assets_.clear(); }
    std::function<void()> countChanged;

private:
    std::vector<photos::Asset> assets_;
};

class VQPhotoPickerCell;
class VQPhotoPickerVC;

// The picker's navigation container.
class VQPhotoPickerNavigationController : public uikit::NavigationController {
public:
    using uikit::NavigationController::NavigationController;
    std::string className() const override { return "VQPhotoPickerNavigationController"; }
    std::weak_ptr<uikit::ViewController> fromController;
    std::weak_ptr<VQPhotoPickerDelegate> pickerDelegate;
    VQPhotoSelection selection;
    bool allowVideos = false;
    bool hideEmptyAlbums = true;
};

class VQPhotoPickerVC : public uikit::ViewController,
                        public uikit::CollectionViewDataSource,
                        public uikit::CollectionViewDelegate,
                        public uikit::TableViewDataSource,
                        public uikit::TableViewDelegate {
public:
    static std::shared_ptr<VQPhotoPickerVC> photosCollectionController();
    VQPhotoPickerVC();
    ~VQPhotoPickerVC() override;
    std::string className() const override { return "VQPhotoPickerVC"; }

    std::string albumIdentifier;
    photos::AssetCollection album = photos::PhotoLibrary::userLibrary();
    std::vector<photos::Asset> pictures;
    std::vector<photos::AssetCollection> albumList;
    std::shared_ptr<uikit::Button> titleButton;
    std::shared_ptr<uikit::View> dimBackground;
    std::shared_ptr<uikit::TableView> albumTable;
    std::shared_ptr<photos::CachingImageManager> imageManager;
    std::shared_ptr<uikit::CollectionView> grid;
    std::shared_ptr<uikit::View> bottomBar;
    std::shared_ptr<uikit::Button> previewBtn, originalBtn, doneBtn;

    VQPhotoPickerNavigationController* container() const;
    VQPhotoSelection* selection() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void loadAlbum();
    void titleButtonAction();
    void openDropDown();
    void closeDropDown();
    // The album list's height in a view of this size.
    double dropDownHeight(const uikit::Rect& bounds) const;
    void chooseAlbum(std::size_t row);
    void updateBottomBar();
    // A cell's select button.
    void selectPicture(std::size_t index);
    void openBrowser(std::size_t index);
    void cancelAction();
    // Done: the result step, then the picker closes.
    void doneAction();
    // The size each chosen picture is fetched at: three times A4 in points.
    static uikit::Size scanTargetSize();
    // Each imported picture holds at most the target's area in pixels.
    static std::int64_t importMaxPixels();
    // The grid cell's side (points).
    static double cellSide();

    int numberOfItems(uikit::CollectionView&, int) override { return int(pictures.size()); }
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    int numberOfRows(uikit::TableView&, int) override { return int(albumList.size()); }
    uikit::TableViewCellPtr cellForRow(uikit::TableView&, const uikit::IndexPath& ip) override;
    double heightForRow(uikit::TableView&, const uikit::IndexPath&) override { return 60; }
    void didSelectRow(uikit::TableView&, const uikit::IndexPath& ip) override;

private:
    // Closes the picker; the screen it goes back to (null when none).
    uikit::ViewControllerPtr closePicker();
};

// Opens the picker from a screen: presented full screen, animated, with the
// screen as the "from" controller and delegate.
void openPhotoPicker(BaseViewController& opener);
// The picker result of a base screen that is not a capture: one picture to
// the crop screen, several saved as pages and shown in a review.
void baseScreenPhotosResult(BaseViewController& screen, const std::vector<coreimage::ImagePtr>& images);
