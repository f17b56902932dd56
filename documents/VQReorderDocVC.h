#pragma once
// Page reorder: a grid of the pages in a working order, changed by dragging
// a page or by typing its new position; Save writes the positions 1..n.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"

class VqDoc;
class VqFile;

class VQReorderCell : public uikit::CollectionViewCell {
public:
    VQReorderCell();
    std::string className() const override { return "VQReorderCell"; }
    std::shared_ptr<uikit::View> bgView, infoView;
    std::shared_ptr<uikit::ImageView> imageView, coverImgView, OCRCornerImage;
    std::shared_ptr<uikit::Label> dateLbl, sizeLbl;
    std::shared_ptr<uikit::Button> reorderBtn;
    double infoViewHeight = 0;
    uikit::IndexPath indexPath;
    std::shared_ptr<VqFile> vqfile;
    std::function<void(std::int64_t position, const std::shared_ptr<VqFile>& file)> reorderBtnBoolck;

    void setIndexPath(const uikit::IndexPath& ip) { indexPath = ip; }
    void setVqfile(const std::shared_ptr<VqFile>& file);
    void reorderBtnAction();
    void layoutSubviews() override;
};

// The new order as it travels in screen arguments ("reorderResult").
using VQReorderResultHolder = VQResultHolder<std::function<void(const std::vector<std::shared_ptr<VqFile>>&)>>;

class VQReorderDocVC : public BaseViewController,
                       public uikit::CollectionViewDataSource,
                       public uikit::CollectionViewDelegate {
public:
    VQReorderDocVC();
    std::string className() const override { return "VQReorderDocVC"; }

    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> vqFiles;
    VQReorderResultHolder::Block reorderResult;

    std::shared_ptr<uikit::CollectionView> collectionView;
    std::shared_ptr<uikit::LongPressGestureRecognizer> longPress;
    std::shared_ptr<uikit::View> reorderView;
    double reorderViewHeight = 80;
    std::shared_ptr<uikit::Label> titleDes, titleDes1, titleDes2;
    std::shared_ptr<uikit::Button> getbtn;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int numberOfItems(uikit::CollectionView&, int) override { return int(vqFiles.size()); }
    uikit::CollectionViewCellPtr cellForItem(uikit::CollectionView&, const uikit::IndexPath& ip) override;
    bool canMoveItem(uikit::CollectionView&, const uikit::IndexPath&) override { return true; }
    void moveItem(uikit::CollectionView&, const uikit::IndexPath& from, const uikit::IndexPath& to) override;
    void handlelongGesture(uikit::GestureRecognizer& g);

    // Moves the page to the 1-based position when it is in range (the
    // position dialog's answer).
    void movePage(const std::shared_ptr<VqFile>& file, std::int64_t position);
    // Opens the position dialog for the page at a 1-based position.
    void openPositionDialog(std::int64_t position, const std::shared_ptr<VqFile>& file);
    void getBtnAction();
    void SaveAction();
    void CancelAction();

private:
    void leave();
    void layoutGrid();
    void layoutHint();
    bool laidOut_ = false;
};

// A text field whose whole text can be selected, so typing replaces it.
class SelectingTextField : public uikit::TextField {
public:
    using uikit::TextField::TextField;
    void selectAll() { selected_ = !text().empty(); }
    bool isAllSelected() const { return selected_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

private:
    bool selected_ = false;
};

// The position dialog of one page.
class VQReorderDetailsVC : public BaseViewController {
public:
    VQReorderDetailsVC();
    std::string className() const override { return "VQReorderDetailsVC"; }

    std::shared_ptr<VqFile> file;
    std::int64_t totalCount = 0;
    std::int64_t originIndex = 0;
    std::function<void(std::int64_t position, const std::shared_ptr<VqFile>& file)> reorderBtnBoolck;

    std::shared_ptr<uikit::Label> titleOrder, infoLbl;
    std::shared_ptr<uikit::ImageView> imageView;
    std::shared_ptr<SelectingTextField> orderField;

    // What a typed text means: its leading integer (saturating at the
    // 64-bit limits, 0 without one) and whether Save takes it.
    enum class Check { Empty, InRange, TooBig, TooSmall };
    struct Reading {
        std::int64_t value = 0;
        Check check = Check::Empty;
    };
    static Reading readOrder(const std::string& text, std::int64_t totalCount);
    // The message for a reading ("" when none shows).
    static std::string messageFor(const Reading& r, std::int64_t totalCount);

    void loadView() override;
    void viewDidLoad() override;
    void textFieldDidBeginEditing();
    void textFieldDidChangeSelection();
    void SaveAction();
    void CancelAction();
    void imageTapAction();

private:
    std::shared_ptr<uikit::Button> saveBtn_;
};
