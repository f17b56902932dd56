#pragma once
// The selectable page cell of the page selection screens: the page picture
// in a card, its number, the text-recognition mark, and a mask that frames
// and tints a chosen page. The screen sets the select button's state; the
// cell draws the look of `isSelect`.
#include <memory>
#include <string>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

class VqFile;

class VQDocSelectCell : public uikit::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VQDocSelectCell";
    VQDocSelectCell();
    std::string className() const override { return "VQDocSelectCell"; }

    uikit::ViewPtr bgView, maskView;
    std::shared_ptr<uikit::ImageView> imageView, OCRCornerImage;
    std::shared_ptr<uikit::Button> selectBtn;
    std::shared_ptr<uikit::Label> countLbl;

    bool isSelect() const { return isSelect_; }
    void setIsSelect(bool on);
    const std::shared_ptr<VqFile>& vqFile() const { return vqFile_; }
    // Shows the recognition mark when the page has recognised text.
    void setVqFile(const std::shared_ptr<VqFile>& file);

    void layoutSubviews() override;

private:
    bool isSelect_ = false;
    std::shared_ptr<VqFile> vqFile_;
};
