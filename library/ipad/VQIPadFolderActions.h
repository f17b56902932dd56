#pragma once
// What the two iPad folder panes (the library pane's folder level and the
// folder pane of the search pop-over) do alike: their lists and alphabet
// strips, their pop-overs, the name alert, renaming a folder the iPad way (its change date kept), the delete
// confirmation, the camera for a folder, the alphabet strip's jump and the
// section headers.
#include <functional>
#include <memory>
#include <string>

#include "library/lists/VQCollectionViewIndex.h"
#include "library/lists/VQListViews.h"
#include "library/model/VQPublicLists.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/PopupPresenter.h"
#include "platform/uikit/ViewController.h"

class VqFolder;

namespace VQIPadFolderActions {

// A pane's list: that frame and background, bouncing vertically, with the
// pane as its data source and delegate.
template <class Pane>
std::shared_ptr<MMJCollectionView> makeCollectionView(Pane& pane, uikit::Rect frame, const uikit::Color& background) {
    auto cv = std::make_shared<MMJCollectionView>(frame);
    cv->setBackgroundColor(background);
    cv->alwaysBounceVertical = true;
    auto owner = pane.self();
    cv->dataSource =
        std::shared_ptr<uikit::CollectionViewDataSource>(owner, static_cast<uikit::CollectionViewDataSource*>(&pane));
    cv->setDelegate(std::shared_ptr<uikit::CollectionViewDelegate>(owner, static_cast<uikit::CollectionViewDelegate*>(&pane)));
    return cv;
}

// A pane's alphabet strip: 14 pt wide along the right edge of its list, as
// tall as the list, reporting to the pane.
template <class Pane>
std::shared_ptr<VQCollectionViewIndex> makeCollectionIndex(Pane& pane, const uikit::View& list) {
    auto f = list.frame();
    auto index = std::make_shared<VQCollectionViewIndex>(uikit::Rect{f.width() - 14, 0, 14, f.height()});
    index->isFrameLayer = false;
    index->setCollectionDelegate(
        std::shared_ptr<VQCollectionViewIndexDelegate>(pane.self(), static_cast<VQCollectionViewIndexDelegate*>(&pane)));
    return index;
}

// Presents vc animated as a pop-over of that size anchored on source, which
// stays a pop-over in compact widths.
void presentAsPopover(uikit::ViewController& from, const uikit::ViewControllerPtr& vc,
                      const std::shared_ptr<uikit::View>& source, uikit::Size size);

// Closes the sort sheet and the More pop-over it was shown over: the menu's
// presenter dismisses the menu and everything above it in one step.
void closeSortSheetAndMenu(const uikit::ViewControllerPtr& sheet, const uikit::ViewControllerPtr& menu);

// The library's name alert in the iPad panes' style: OK (returned) grey in
// the system grey while the text is empty or blank, the name not cut while
// typed. A rename alert is presented by the host with OK in the main colour
// from the start, a new-folder alert by the host's navigation controller.
uikit::AlertActionPtr nameAlert(uikit::ViewController& host, const std::string& title, const std::string& text,
                                bool rename, std::function<void(const std::string&)> onOK);

// Renames the folder: a name taken beside it on disk gets "(k)"; the
// directory moves first and nothing changes when it cannot; the iCloud Drive
// copy follows while the row still has its old name; the change date is
// kept. The new name, or "" when nothing changed.
std::string renameFolder(const std::shared_ptr<VqFolder>& folder, const std::string& typed);

// The delete confirmation sliding over the window; on a yes the folder and
// everything in it are deleted, the success shows, `beforeNotify` runs,
// "VQFolderHasChange" and "VQNotiDocHadChanged" are posted and `deleted`
// runs (a failure shows an error and changes nothing).
std::shared_ptr<uikit::PopupPresenter> confirmDelete(const std::shared_ptr<VqFolder>& folder,
                                                     std::function<void()> deleted,
                                                     std::function<void()> beforeNotify = nullptr);

// Room between a pane's last card and its round add-page button, once the
// list is scrolled to its end.
constexpr double kAddPageGap = 8;
// The bottom inset that lets a list's last row scroll `gap` points clear of
// a button floating over the list's lower part; 0 when the button is hidden
// or lies beside or below the list. Both share a superview chain.
double insetClearOf(const uikit::View& list, const uikit::View& floating, double gap);
// Lets the pane's list scroll its last card clear of the add-page button.
void keepListClearOfAddPage(uikit::ScrollView& list, const uikit::View* addPageBtn);

// The iPad camera for a new document in the folder (or starred), full
// screen in its own stack, without animation.
void presentCamera(uikit::ViewController& host, const std::shared_ptr<VqFolder>& folder, bool isStar);

// Scrolls the list to the top of section `row` (its header included), never
// beyond the end of the content nor above its top, so a list shorter than
// its view stays put; rows outside are ignored.
void scrollToSection(uikit::CollectionView& cv, long row);

// A plain section header: its old subviews gone, a label 24 pt from the left
// with the key's title ("★" in the main colour).
void fillHeader(uikit::CollectionReusableView& header, const VQSectionKey& key, const uikit::Color& background);

}  // namespace VQIPadFolderActions
