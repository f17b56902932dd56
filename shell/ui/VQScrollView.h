#pragma once
// The endless horizontal carousel whose middle cell is shown larger
// (VQScrollView with its cells VQSubView), and the other small pieces of the
// kit: the table TLTableView with its placeholder, the scroll-view inset
// switch, the message view VQToolsError and the responder AVCamAppDelegate.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"

class VQScrollView;
class VQSubView;

class VQSubViewDelegate {
public:
    virtual ~VQSubViewDelegate() = default;
    virtual void didSelectedRespond(VQSubView& cell) {}
};

// A carousel cell with a reuse key; a touch that ends where it began selects it.
class VQSubView : public uikit::View {
public:
    VQSubView(const uikit::Rect& frame, std::string identifier);
    std::string className() const override { return "VQSubView"; }
    std::string identifier;
    bool isUser = false;
    std::weak_ptr<VQSubViewDelegate> delegate;
    void touchesBegan(const uikit::Touch& t) override;
    void touchesEnded(const uikit::Touch& t) override;

private:
    uikit::Point began_;
};

class VQScrollViewDelegate {
public:
    virtual ~VQScrollViewDelegate() = default;
    virtual long numOfContentViewScrollView(VQScrollView&) { return 0; }
    virtual std::shared_ptr<VQSubView> cellAtIndex(VQScrollView&, const uikit::Rect& subViewFrame, long index) {
        return nullptr;
    }
    virtual void didSelectedAtIndex(VQScrollView&, long index) {}
    virtual void didCurrentCellAtIndex(VQScrollView&, long index) {}
};

class VQScrollView : public uikit::View, public uikit::ScrollViewDelegate, public VQSubViewDelegate {
public:
    static std::shared_ptr<VQScrollView> initWithFrame(const uikit::Rect& frame);
    std::string className() const override { return "VQScrollView"; }

    long index = 0;
    long cellNum = 0;
    double scale = 0.4;
    double marginX = 10;
    bool isAnimation = true;
    bool isEnableMargin = false;
    double maxAnimationScale = 1.2, minAnimationScale = 0.9;
    double subViewWith = 0;
    uikit::Point point;
    uikit::Rect subFrame;
    std::vector<std::shared_ptr<uikit::View>> subViewAry;
    std::vector<std::shared_ptr<VQSubView>> reuseViewAry, userViewAry;
    std::weak_ptr<VQScrollViewDelegate> delegate;
    long scrollViewType = 0;

    const std::shared_ptr<uikit::ScrollView>& scrollView();
    void setDefault();
    void setSubView();
    // The call after configuring: slots, then cells.
    void starRender();
    void upConfig();
    void refreshCell();
    void setIndex(long i) { index = i; }
    // A free cell with the identifier that is not in use, or none.
    std::shared_ptr<VQSubView> dequeueReuseCellWithIdentifier(const std::string& identifier);
    static std::string stringOfint(long n) { return std::to_string(n); }
    // The cell index each of the five slots shows now.
    std::vector<long> slotIndices() const;

    uikit::ViewPtr hitTest(uikit::Point p) override;
    void scrollViewDidScroll(uikit::ScrollView& sv) override;
    void didSelectedRespond(VQSubView& cell) override;

private:
    VQScrollView() = default;
    std::shared_ptr<uikit::ScrollView> scrollView_;
};

// A table with refresh and load-more callbacks and a view shown when it is empty.
class TLTableViewDelegate {
public:
    virtual ~TLTableViewDelegate() = default;
    virtual void refreshTableView(class TLTableView&, const uikit::IndexPath&) {}
    virtual void refreshTableViewDidDeselect(class TLTableView&, const uikit::IndexPath&) {}
};

class TLTableView : public uikit::TableView {
public:
    TLTableView(const uikit::Rect& frame, Style style);
    std::string className() const override { return "TLTableView"; }
    static std::shared_ptr<TLTableView> tableViewWithFrame(const uikit::Rect& frame,
                                                           std::shared_ptr<uikit::TableViewDelegate> delegate,
                                                           std::shared_ptr<uikit::TableViewDataSource> dataSource);
    static std::shared_ptr<TLTableView> groupTableViewWithFrame(const uikit::Rect& frame,
                                                                std::shared_ptr<uikit::TableViewDelegate> delegate,
                                                                std::shared_ptr<uikit::TableViewDataSource> dataSource);

    std::function<void()> refresh, loadMore;
    std::weak_ptr<TLTableViewDelegate> refreshDelegate;
    std::shared_ptr<uikit::View> placeHolderView;
    long minDisplayRowCount = 0;
    bool hiddenHeader = false, hiddenFooter = false;

    void addRefreshAction(std::function<void()> action) { refresh = std::move(action); }
    void addLoadMoreAction(std::function<void()> action) { loadMore = std::move(action); }
    void beginRefreshing() {}
    void endRefreshHeader() {}
    void endRefreshFooter() {}
    void endRefreshingWithNoMoreData_tl() {}
    void resetNoMoreData_tl() {}
    void setHiddenHeader(bool hidden) { hiddenHeader = hidden; }
    void setHiddenFooter(bool hidden) { hiddenFooter = hidden; }
    // Reloads, then shows the placeholder when no section has a row.
    void reloadData_tl();
};

class TLAdd {
public:
    // The scroll view never adjusts its content insets.
    static void adjustsContentInsets(uikit::ScrollView& scrollView) {
        scrollView.contentInsetAdjustmentBehavior = uikit::ContentInsetAdjustmentBehavior::Never;
    }
};

// A message card with an image, a title, a text and a Done button.
class VQToolsError : public uikit::View {
public:
    static std::shared_ptr<VQToolsError> initWithFrame(const uikit::Rect& frame, const std::string& nibName);
    std::string className() const override { return "VQToolsError"; }
    std::shared_ptr<uikit::ImageView> imageView;
    std::shared_ptr<uikit::Label> titleLbl, contentLbl;
    std::shared_ptr<uikit::Button> donebtn;
    std::function<void(bool)> fileMoveResult;
    void doneAction() {
        if (fileMoveResult) fileMoveResult(true);
    }

private:
    VQToolsError() = default;
};

class AVCamAppDelegate : public uikit::Responder {
public:
    std::string className() const override { return "AVCamAppDelegate"; }
    std::shared_ptr<uikit::Window> window;
};
