#pragma once
// The iPad pop-over container: a centred panel with curved corners over a
// dimmed copy of the shell, hosting one task screen in its own navigation
// stack (search, selection, the move and copy picker, the page viewer,
// reordering, text recognition, the two signature screens). It closes only
// on "popContentDismiss": without an object always, with {"contentType": n}
// only when n is its own type. While open it is registered in
// VQControllerClass, so screens inside it push onto its stack instead of
// opening a second panel.
//
// Content types and the hosted screen (made by class name through
// VQScreenMakers, else a named placeholder that records its values):
//   1 "VQSearchVC"            vqFolder, layout "VQSearchVC_iPad"
//   2 "VQSelectVC_iPad"       vqDoc, vqFolder, isGrid, selectArray; with a
//                             dataArray also dataArray, selectIndexPath,
//                             titleArray, dataDic, whereFrom
//   3 "VQMoveVC_iPad"         type 1 (move documents), managerArray [vqDoc]
//   4 "VQMoveVC_iPad"         type 0 (copy documents), managerArray [vqDoc]
//   5 "VQPageDetailsVC_iPad"  vqDoc, currentIndex
//   6 "VQReorderDocVC"        vqDoc, vqFiles (else the document's pages), reorderResult
//   7 "VQOCRVC"               fileArray = ocrFiles
//   8 "VQAddSignVC"           viewFrame [x, y, w, h], vqfile, currentIndex
//   9 "VQFileAddSignVC"       vqFile, currentIndex, signResult
// Callers outside the library make it with VQScreenMakers::make(
// "VQPopContentVC_iPad", args) using the property names below as keys
// (records as objects, lists as arrays, selectIndexPath as [section, row],
// dataDic as a list of [key, [items]] pairs), set the over-full-screen
// style and present it without animation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/model/VQPublicLists.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/TableView.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"

class VqDoc;
class VqFile;
class VqFolder;

class VQPopContentVC_iPad : public BaseViewController {
public:
    VQPopContentVC_iPad();
    std::string className() const override { return "VQPopContentVC_iPad"; }
    // A container with the values of the maker's arguments.
    static std::shared_ptr<VQPopContentVC_iPad> fromArgs(const VQScreenMakers::Args& args);

    std::uint64_t contentType = 0;
    std::shared_ptr<VqFolder> vqFolder;
    std::shared_ptr<VqDoc> vqDoc;
    std::shared_ptr<VqFile> vqFile;
    std::vector<std::shared_ptr<VqFile>> vqFiles;
    bool hasVqFiles = false;
    std::int64_t currentIndex = 0;
    bool isGrid = false;
    VQListItems dataArray;
    bool hasDataArray = false;
    std::vector<VQSectionKey> titleArray;
    VQSectionDic dataDic;
    std::optional<uikit::IndexPath> selectIndexPath;
    std::string whereFrom;
    VQListItems selectArray;
    std::vector<std::shared_ptr<VqFile>> ocrFiles;
    // The result blocks travel as the holder objects the hosted screens'
    // makers take, handed on unchanged.
    foundation::Value reorderResult, signResult;

    // Views of the layout.
    std::shared_ptr<uikit::View> bgView, contentView;
    uikit::ConstraintPtr contentCenterY;
    // The hosted screen (the root of navigation()).
    const uikit::ViewControllerPtr& hostedScreen() const { return hosted_; }
    const std::shared_ptr<uikit::NavigationController>& navigation() const { return nav_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Does nothing: only "popContentDismiss" closes the panel.
    void bgViewTapAction() {}
    void popContentDismiss(const foundation::Notification& note);
    // The panel's size for a screen: width = longer side x 563 / 1080,
    // height = shorter side x 64 / 81, the same in both orientations.
    static uikit::Size panelSize(uikit::Size screen);
    // The same, held kMargin inside a window of that size on every side (a
    // window narrowed on the desktop).
    static uikit::Size panelSize(uikit::Size screen, uikit::Size window);
    static constexpr double kMargin = 20;
    // The panel's size as it opens now: the device's screen in the key
    // window as it stands.
    static uikit::Size openingPanelSize();

    // The hosted screen of a content type with this container's values.
    uikit::ViewControllerPtr makeHostedScreen();

private:
    void AddView();
    uikit::ViewControllerPtr hosted_;
    std::shared_ptr<uikit::NavigationController> nav_;
    bool closing_ = false;
};

// Registers the container under "VQPopContentVC_iPad".
void installPopContentScreen();
