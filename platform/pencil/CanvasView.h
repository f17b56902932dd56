/*
 * Declares a view that keeps finished strokes in drawing_ and the one being drawn in current_,
 * with a delegate told when a stroke starts and when it has been added.
 */
#pragma once
// The canvas the user signs on: one stroke per touch sequence (a mouse
// drag), drawn smoothed with the current tool.
#include <functional>

#include "platform/pencil/Drawing.h"
#include "platform/uikit/View.h"

namespace pencil {

class CanvasView;

class CanvasViewDelegate {
public:
    virtual ~CanvasViewDelegate() = default;
    virtual void canvasViewDidBeginUsingTool(CanvasView&) {}
    virtual void canvasViewDrawingDidChange(CanvasView&) {}
};

class CanvasView : public uikit::View {
public:
    CanvasView();
    explicit CanvasView(const uikit::Rect& frame);
    std::string className() const override { return "PKCanvasView"; }

    const Drawing& drawing() const { return drawing_; }
    // Replaces the strokes without telling the delegate.
    void setDrawing(Drawing d);
    // Copied into each stroke as it begins; a change made mid-stroke applies from the next one.
    InkingTool tool;
    bool allowsFingerDrawing = true;
    // Held weakly: the canvas does not keep it alive, so its owner must.
    std::weak_ptr<CanvasViewDelegate> delegate;

    void touchesBegan(const uikit::Touch& t) override;
    void touchesMoved(const uikit::Touch& t) override;
    void touchesEnded(const uikit::Touch& t) override;
    void touchesCancelled(const uikit::Touch& t) override;
    void draw(uikit::GraphicsContext& ctx, const uikit::Rect& rect) override;

private:
    Drawing drawing_;
    bool drawingStroke_ = false;
    Stroke current_;
};

}  // namespace pencil
