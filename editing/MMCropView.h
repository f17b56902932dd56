#pragma once
// The four-corner editor laid over a page image: round corner handles joined
// by edge lines with a pill in the middle of each edge, invisible mid-edge
// handles that move a whole edge, and a free drag anywhere else that moves
// the nearest corner. Corners are A (bottom-left), B (bottom-right), C
// (top-right) and D (top-left); their handles carry the tags 4, 3, 2 and 1,
// the mid-edge handles E (bottom), F (right), G (top), H (left) 5 to 8.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/Gesture.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

// One handle in the re-labelling sort.
struct VQCropModel {
    uikit::ViewPtr view;
    float ViewX = 0, ViewY = 0;
    std::int64_t ViewTag = 0;
};

// A segment of the crossed-outline test.
struct CropLine {
    uikit::Point start, end;
};
CropLine cropLineMake(uikit::Point start, uikit::Point end);
// Where two segments meet; the midpoint of the first for two segments on one
// line; (+inf, +inf) when they are parallel or do not meet.
uikit::Point cropLineIntersection(const CropLine& a, const CropLine& b);
bool cropLinesCross(const CropLine& a, const CropLine& b);

class MMCropView : public uikit::View {
public:
    static std::shared_ptr<MMCropView> initWithFrame(const uikit::Rect& frame);
    std::string className() const override { return "MMCropView"; }

    // Stored corners (editor coordinates).
    uikit::Point a, b, c, d;

    void topLeftCornerToCGPoint(uikit::Point p);
    void topRightCornerToCGPoint(uikit::Point p);
    void bottomRightCornerToCGPoint(uikit::Point p);
    void bottomLeftCornerToCGPoint(uikit::Point p);
    // Corner 1..4 (A, B, C, D): its handle's centre divided by the factor;
    // (0, 0) for any other number.
    uikit::Point coordinatesForPoint(int corner, double scaleFactor) const;
    bool frameEdited() const { return frameMoved_; }
    void setCutScreenImage(uikit::ImagePtr image) { cutScreenImage_ = std::move(image); }
    const uikit::ImagePtr& cutScreenImage() const { return cutScreenImage_; }

    const uikit::ViewPtr& activePoint() const { return activePoint_; }
    void setActivePoint(uikit::ViewPtr v) { activePoint_ = std::move(v); }
    std::int32_t currentIndex() const { return currentIndex_; }
    bool middlePoint() const { return middlePoint_; }
    std::int32_t k() const { return k_; }

    // The host's own drag: choose the handle at a touch, move it.
    void findPointAtLocation(uikit::Point p);
    void moveActivePointToLocation(uikit::Point p);
    // The crossed-outline test and its repair.
    void checkangle(int ignored = 0);
    // Each handle's frame origin plus (9, 9), in list order D, C, B, A, E..H.
    std::vector<uikit::Point> getPoints() const;

    // The handles (nullptr before they are made) and the list in tag order.
    const uikit::ViewPtr& pointA() const { return handles_[3]; }
    const uikit::ViewPtr& pointB() const { return handles_[2]; }
    const uikit::ViewPtr& pointC() const { return handles_[1]; }
    const uikit::ViewPtr& pointD() const { return handles_[0]; }
    const std::vector<uikit::ViewPtr>& points() const { return points_; }
    // The handle with tag 1..8.
    uikit::ViewPtr handleWithTag(int tag) const;
    // Corner centres now: top-left (D), top-right (C), bottom-right (B), bottom-left (A).
    std::array<uikit::Point, 4> cornerCentres() const;

    // The gesture actions (also driven directly by tests).
    void PanA(uikit::PanGestureRecognizer& g);
    void PanE(uikit::PanGestureRecognizer& g);
    void MovePoint(uikit::PanGestureRecognizer& g);
    // Puts the corners back in top-left, top-right, bottom-right, bottom-left order.
    void ChangeView();
    // The mid-edge move rule for the dragged edge and the clamped new point.
    bool canMove(uikit::Point n) const;

    const std::shared_ptr<uikit::ShapeLayer>& linelay() const { return linelay_; }
    // The outline path: lead-in lines and the 44 x 12 pill of each edge.
    uikit::Path outlinePath() const;
    void draw(uikit::GraphicsContext& ctx, const uikit::Rect& rect) override;
    // Touches reach a handle on the picture's edge over its whole size, not
    // only its half inside the picture.
    bool pointInside(uikit::Point p) const override;
    void didMoveToWindow() override;
    void setNeedsDisplayAndDraw();

    // The most repair passes of one crossed-outline test.
    static constexpr int kMaxRepairPasses = 4;

private:
    MMCropView() = default;
    void setup(const uikit::Rect& frame);
    void placeCorners();
    void placeMiddles();
    uikit::ViewPtr makeCorner(int tag);
    uikit::ViewPtr makeMiddle(int tag);
    uikit::Point centreOf(int tag) const;
    void movePointsForMiddle(uikit::Point n);
    uikit::Point judgeContainPoint(uikit::Point p) const;
    void startLoupe(uikit::Point inEditor);
    void moveLoupe(uikit::Point inEditor);
    void endLoupe();
    bool loupeOn() const;
    void swapHandles(int tagA, int tagB);
    int countPositiveTurns() const;
    void checkangleOnce(int depth);
    void settleOutline();
    void refreshOutline();

    std::array<uikit::ViewPtr, 8> handles_{};  // by tag - 1
    std::vector<uikit::ViewPtr> points_;
    uikit::ViewPtr activePoint_;
    std::int32_t currentIndex_ = 0;
    bool middlePoint_ = false;
    std::int32_t k_ = 0;
    uikit::Point prePoint_;
    std::weak_ptr<uikit::PanGestureRecognizer> tapGes_;
    bool frameMoved_ = false;
    uikit::ImagePtr cutScreenImage_;
    std::shared_ptr<uikit::ShapeLayer> linelay_;
};
