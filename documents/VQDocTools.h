#pragma once
// What the document screens (the iPhone document screen and the iPad panes)
// do to a document: the size line, the star, the rename dialog, the delete
// confirmation and the camera's arguments for adding pages.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/VQScreenMakers.h"

class VqDoc;
class VqFile;
class VQFileMoveView;
class VQDocDetailsCell;
namespace foundation {
class Value;
}
namespace uikit {
class CollectionView;
}

namespace VQDocTools {

using Pages = std::vector<std::shared_ptr<VqFile>>;

// Sum of the page sizes, accumulated in single precision.
float totalSize(const Pages& pages);
// "3P · 1.20 M": the page count and the summed size.
std::string sizeLine(const Pages& pages);
// Buttons that act on pages take touches only while there are pages.
void enableForPages(std::initializer_list<std::shared_ptr<uikit::Button>> buttons, bool hasPages, double dimmedAlpha);
// The star button's picture and title for the document's state.
void showStar(uikit::Button& button, bool starred);
// Flips the document's star and saves; the new state.
bool toggleStar(VqDoc& doc);
// The status message after a star toggle.
void showStarMessage(bool starred);
// The camera's arguments for adding pages after the document's last page.
VQScreenMakers::Args addPagesArgs(const std::shared_ptr<VqDoc>& doc);

// The page grid of a document screen: background, bounce, the empty state
// and both cell forms registered.
void setUpPageGrid(uikit::CollectionView& grid);
// The view toggle: the card picture, the list picture when selected (the
// grid form), and its action.
void setUpViewToggle(uikit::Button& toggle, bool grid, std::function<void()> action);
// The cell a "VQDocDetailsCelllongPress" event names, or null.
std::shared_ptr<VQDocDetailsCell> pressedCell(const foundation::Value& object);
// Remembers a long-pressed cell that shows one of `pages`, closing the menu
// of the cell pressed before; false (nothing changed) for any other cell.
bool rememberPressedCell(std::weak_ptr<VQDocDetailsCell>& pressCell, const std::shared_ptr<VQDocDetailsCell>& cell,
                         const Pages& pages);

// The floating page label when a scroll begins: shown in the list form
// unless a cell is long-pressed, hidden without pages, reading "page/count"
// when the page is in range.
void beginScrollLabel(uikit::Label& label, bool grid, bool pressed, long page, std::size_t count);
// Only the label's text, when the page is in range.
void setPageLabelText(uikit::Label& label, long page, std::size_t count);
// When a scroll ends: the label hides, and the long-pressed cell closes its
// menu and is forgotten.
void endScroll(uikit::Label& label, std::weak_ptr<VQDocDetailsCell>& pressCell);

// The rename dialog: one field with the current name, Cancel and OK; OK is
// enabled only for a name that is not blank.
class RenameDialog {
public:
    std::shared_ptr<uikit::AlertController> alert;
    std::shared_ptr<uikit::AlertAction> ok;
    // Builds and presents the dialog for the document; OK renames it and posts
    // the change event with `eventObject` (none when null).
    void open(uikit::ViewController& presenter, const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqDoc>& eventObject);
    void textChanged(const std::string& text);
    // OK takes touches and the theme colour only for a name that is not blank.
    static void enableOk(uikit::AlertController* shown, uikit::AlertAction& ok, const std::string& text);
    // Gives the document the folder's unique form of `text` unless it is blank
    // or unchanged; true when it was renamed (and the event posted).
    static bool rename(const std::shared_ptr<VqDoc>& doc, const std::string& text, const std::shared_ptr<VqDoc>& eventObject);
};

// The delete confirmation card for the document; a confirmation deletes it
// (deleteDocument) and then runs `deleted`.
std::shared_ptr<VQFileMoveView> confirmDelete(const std::shared_ptr<VqDoc>& doc, std::function<void()> deleted);
// Deletes the document, shows "alert_DeleteSuccess" and posts the change event.
void deleteDocument(const std::shared_ptr<VqDoc>& doc);

}  // namespace VQDocTools
