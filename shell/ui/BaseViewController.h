#pragma once
// The base screen nearly every screen derives from: the bar look, lazily made
// back, right and add buttons, the scan button's "clickAdd" answered by
// pushing a camera, and the batch save of picked photos as pages.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ViewController.h"

class VqFolder;
class VqDoc;
class VqFile;

class BaseViewController : public uikit::ViewController {
public:
    using uikit::ViewController::ViewController;
    std::string className() const override { return "BaseViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Lazy buttons, made on first read.
    const std::shared_ptr<uikit::Button>& LeftBackbButton();
    const std::shared_ptr<uikit::Button>& RightButton();
    const std::shared_ptr<uikit::Button>& RightButton_1();
    const std::shared_ptr<uikit::Button>& RightButton_2();
    const std::shared_ptr<uikit::Button>& AddButton();

    // Folder name for the album import; nothing sets it.
    std::string MainFolderName;

    // The answer to "clickAdd": a camera pushed on this screen's stack
    // without animation, hiding the bottom bar; nothing without a stack.
    virtual void ScanFrom(const foundation::Value& object = {});

    // Saves the images as pages of the document, orders beginOrder,
    // beginOrder + 1, ...: the activity overlay shows first, the images are
    // encoded and their files written on the import workers while the main
    // loop goes on, the rows are made on the main loop in image order, then
    // the overlay goes and the completion (never called before this returns)
    // receives the new page rows (a page that could not be saved is left
    // out). Keys, parents and flags are the caller's.
    using SaveFilesBlock = std::function<void(std::vector<std::shared_ptr<VqFile>>)>;
    void saveFilesWithImage(std::vector<coreimage::ImagePtr> images, std::shared_ptr<VqFolder> folder,
                            std::shared_ptr<VqDoc> doc, std::int64_t beginOrder, SaveFilesBlock completion);
    // The save itself (no overlay): PNG bytes, or above 999,999 bytes the
    // image compressed to 1.5 MB first.
    static std::vector<std::shared_ptr<VqFile>> savePages(const std::vector<coreimage::ImagePtr>& images,
                                                          const std::shared_ptr<VqFolder>& folder,
                                                          const std::shared_ptr<VqDoc>& doc, std::int64_t beginOrder);

    // The scan-source choice: dismisses the presenting screen, then type 0
    // opens the album and type 1 the camera.
    void ChooseType(int type, uikit::ViewController& controller);
    void chooseFromCamera();
    void chooseFromAlbum();

    // Title attributes (system font 13, black) of a tab bar item's states.
    static void selectedTapTabBarItems(uikit::TabBarItem& item);
    static void unSelectedTapTabBarItems(uikit::TabBarItem& item);

    // The screen the scan button opens: the camera maker's, else the screen
    // registered as "VQCameraVC" (a named placeholder when none is).
    using CameraMaker = std::function<uikit::ViewControllerPtr()>;
    static void setCameraMaker(CameraMaker maker);
    static uikit::ViewControllerPtr makeCamera();
    // The photo-library picker opener (set by the capture screens).
    using AlbumOpener = std::function<void(BaseViewController&)>;
    static void setAlbumOpener(AlbumOpener opener);

protected:
    // The once-per-screen layout flag of the subclasses; never read here.
    bool viewDidLayout = false;

private:
    std::shared_ptr<uikit::Button> makeBarButton(bool rightAligned);
    std::shared_ptr<uikit::Button> leftBack_, right_, right1_, right2_, add_;
};

