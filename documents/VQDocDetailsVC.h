#pragma once
// The document screen: the pages of one document as a two-column grid or a
// single column of large pages, with rename, star, share, select, the More
// sheet, the add-page button and the page viewer on a tap.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "documents/VQDocMoreVC.h"
#include "editing/VQEditingHandOver.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQArrowView.h"

#include "documents/VQDocTools.h"

class VqDoc;
class VqFile;
class VQFileMoveView;

// What a page cell needs of the screen that shows it (the document screen or
// an iPad document pane).
class VQDocDetailsHost {
public:
    virtual ~VQDocDetailsHost() = default;
    virtual uikit::ViewController& hostScreen() = 0;
    virtual std::shared_ptr<uikit::CollectionView> hostCollectionView() const = 0;
    // The form the host shows its cells in (its own view-mode key).
    virtual bool isGrid() const = 0;
    virtual bool onIPad() const = 0;
    // Replaces the pages shown and reloads the grid.
    virtual void setShownPages(const std::vector<std::shared_ptr<VqFile>>& pages) = 0;
};

// One page of the document screen; "VQDocDetailsCell_s" in the grid,
// "VQDocDetailsCell" in the single column.
class VQDocDetailsCell : public uikit::CollectionViewCell, public VQArrowViewDelegate {
public:
    explicit VQDocDetailsCell(std::string nib);
    std::string className() const override { return "VQDocDetailsCell"; }
    std::string nibName;
    std::weak_ptr<VQDocDetailsHost> BassVC;
    std::shared_ptr<VqFile> vqfile;
    std::shared_ptr<uikit::View> bgView;  // the card behind the page
    std::shared_ptr<uikit::ImageView> imageView, coverImage, OCRCornerImage;
    std::shared_ptr<uikit::Label> pageCount, DateLbl, SizeLbl;
    double infoHeight = 0;  // the date and size row: 21 while page details are on
    std::shared_ptr<uikit::LongPressGestureRecognizer> longPress;
    std::shared_ptr<uikit::View> arrowView;  // over the cell; hosts the list form's menu
    bool gridForm() const { return nibName == "VQDocDetailsCell_s"; }
    // Fills the cell; `position` is the 1-based place in the list (for scripts).
    void setVqfile(const std::shared_ptr<VqFile>& file, std::int64_t position);
    // Whether cells show the page's date and size: read from the settings
    // once for all the cells one turn of the main loop fills.
    static bool showsPageDetails();
    // Where the page picture is drawn in a cell of that size and form.
    static uikit::Rect imageFrame(uikit::Size cell, bool grid, double infoHeight);
    // Loads the page file into the picture at the drawn size (times the
    // screen scale) through the image loader, the thumbnail meanwhile.
    void loadImage(uikit::Size cellSize);
    void layoutSubviews() override;

    // The list form's menu keys for a page of a document with that many pages.
    static std::vector<std::string> menuKeys(std::size_t pageCount);
    // Grid form: page selection with this page; list form: the arrow menu.
    void longPressAction();
    void DidSelectedIndex(int index, VQArrowView& view) override;
    // The menu's actions.
    void makeCover();
    void deletePage();
    void retake();
    bool saveToPhotos();
    void closeMenu();
};

class VQDocDetailsVC : public BaseViewController,
                       public uikit::CollectionViewDataSource,
                       public uikit::CollectionViewDelegate,
                       public DocMoreDelegate,
                       public VQDocumentScreen,
                       public VQDocDetailsHost {
public:
    VQDocDetailsVC();
    ~VQDocDetailsVC() override;
    std::string className() const override { return "VQDocDetailsVC"; }

    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> files;

    std::shared_ptr<uikit::CollectionView> collectionView;
    std::shared_ptr<uikit::View> titleView, toolView;
    std::shared_ptr<uikit::Label> titleLbl, sizeLbl, pageLbl;
    std::shared_ptr<uikit::Button> shareBtn, selectBtn, StarBtn, moreBtn;
    double titleCenter = 0, toolsHeight = 49;
    bool showPageLbl = false;
    std::weak_ptr<VQDocDetailsCell> pressCell;
    VQDocTools::RenameDialog renameDialog;
    std::shared_ptr<VQFileMoveView> deleteCard;  // the last delete confirmation shown
    int gridReloads = 0;  // how often the grid was reloaded (the star rule)

    // The More rows (title keys and icons) for a page count.
    static std::pair<std::vector<std::string>, std::vector<std::string>> moreRows(std::size_t pageCount);
    // Whether a change event's object asks for a grid reload (not a star toggle).
    static bool reloadsGrid(const foundation::Value& object);
    // The 1-based page under the middle of the view: the offset plus half the
    // view's height over the item pitch (height plus line spacing), rounded up.
    static long pageIndexAt(double offsetY, double viewHeight, double itemHeight, double lineSpacing);

    void setDocument(const std::shared_ptr<VqDoc>& doc, const std::vector<std::shared_ptr<VqFile>>& pages) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    bool isGrid() const override;
    uikit::ViewController& hostScreen() override { return *this; }
    std::shared_ptr<uikit::CollectionView> hostCollectionView() const override { return collectionView; }
    bool onIPad() const override { return false; }
    void setShownPages(const std::vector<std::shared_ptr<VqFile>>& pages) override;
    void ReloadDocs(const foundation::Value& object = {});
    void ChangeView();
    void toolAction(int tag);
    void renameAction();
    void renameTextChanged(const std::string& text);
    void renameConfirmed(const std::string& text);
    void toggleStar();
    void AddpageAction();
    void backAction();
    void PageDetailsHadScroll(const foundation::Value& object);
    void DocDetailsCelllongPress(const std::shared_ptr<VQDocDetailsCell>& cell);
    void deleteDocument();
    void showInfo();
    void scrollViewDidBeginScroll();
    void scrollViewDidEndScroll();
    // Has the image loader decode the pages of the screen after the one shown,
    // in the direction of the last scroll.
    void prefetchAhead();

    int numberOfItems(uikit::CollectionView&, int) override { return int(files.size()); }
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    void willDisplayCell(uikit::CollectionView&, uikit::CollectionViewCell& cell, const uikit::IndexPath& ip) override;
    void didSelectItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    void scrollViewDidScroll(uikit::ScrollView&) override;
    void scrollViewWillBeginDragging(uikit::ScrollView&) override;
    void scrollViewDidEndDragging(uikit::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView&) override;

    void DocMoreDidSelectedIndexPath(const uikit::IndexPath& indexPath, const std::string& title,
                                     std::uint64_t docMoreType, VQDocMoreVC& vc) override;

private:
    void applyLayout();
    void updateStarButton();
    std::shared_ptr<VQDocDetailsVC> me();
    double visibleHeight() const;
    double prefetchedAt_ = 0;  // the offset the last prefetch looked ahead from
    bool prefetchQueued_ = false;
    // Where the small thumbnails were last asked for ahead, and which way:
    // asked again only once the scroll has gone two screens further.
    double thumbnailsAskedAt_ = -1;
    bool thumbnailsAskedDown_ = true;
};

// Registers the document screen under "VQDocDetailsVC".
void installDocumentScreens();
