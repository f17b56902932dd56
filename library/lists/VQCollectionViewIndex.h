#pragma once
// The strip of section titles ("★", letters, "#") at the right edge of a list
// sorted by name: a touch or drag tells the delegate which title lies under
// the finger. Rows are 16 points high; the owner sizes and places the strip.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

class VQCollectionViewIndex;

class VQCollectionViewIndexDelegate {
public:
    virtual ~VQCollectionViewIndexDelegate() = default;
    virtual void collectionViewIndexDidSelect(VQCollectionViewIndex& index, long row, const std::string& title) {}
    virtual void collectionViewIndexTouchesBegan(VQCollectionViewIndex& index) {}
    virtual void collectionViewIndexTouchesEnd(VQCollectionViewIndex& index) {}
};

class VQCollectionViewIndex : public uikit::View {
public:
    static constexpr double kLetterHeight = 16;
    explicit VQCollectionViewIndex(const uikit::Rect& frame);
    std::string className() const override { return "VQCollectionViewIndex"; }

    const std::vector<std::string>& titleIndexes() const { return titleIndexes_; }
    void setTitleIndexes(std::vector<std::string> titles);
    void setCollectionDelegate(std::weak_ptr<VQCollectionViewIndexDelegate> delegate);
    std::shared_ptr<VQCollectionViewIndexDelegate> collectionDelegate() const { return delegate_.lock(); }
    bool isFrameLayer = false;
    double letterHeight() const { return letterHeight_; }
    // The row under a point of the strip, or -1 outside the rows.
    long rowAt(uikit::Point p) const;

    void layoutSubviews() override;
    void touchesBegan(const uikit::Touch& t) override;
    void touchesMoved(const uikit::Touch& t) override;
    void touchesEnded(const uikit::Touch& t) override {}

private:
    void report(const uikit::Touch& t);
    void build();
    std::vector<std::string> titleIndexes_;
    std::weak_ptr<VQCollectionViewIndexDelegate> delegate_;
    double letterHeight_ = kLetterHeight;
    std::shared_ptr<uikit::ShapeLayer> outline_;
    bool laidOut_ = false;
};
