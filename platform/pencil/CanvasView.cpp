/*
 * Turns touch sequences into strokes and paints them. A touch that begins opens current_, moves
 * append to it, and the end moves it into drawing_ and tells the delegate; drawingStroke_ marks an
 * open stroke, and without it moves and ends do nothing.
 */
#include "platform/pencil/CanvasView.h"

namespace pencil {

CanvasView::CanvasView() { setUserInteractionEnabled(true); }
CanvasView::CanvasView(const uikit::Rect& frame) : uikit::View(frame) { setUserInteractionEnabled(true); }

void CanvasView::setDrawing(Drawing d) {
    drawing_ = std::move(d);
    // Drops a stroke in progress: its remaining moves and its end are then ignored.
    drawingStroke_ = false;
    setNeedsDisplay();
}

void CanvasView::touchesBegan(const uikit::Touch& t) {
    if (!allowsFingerDrawing) return;
    drawingStroke_ = true;
    current_ = Stroke{tool, {t.locationIn(this)}};
    if (auto d = delegate.lock()) d->canvasViewDidBeginUsingTool(*this);
    setNeedsDisplay();
}

void CanvasView::touchesMoved(const uikit::Touch& t) {
    if (!drawingStroke_) return;
    current_.points.push_back(t.locationIn(this));
    setNeedsDisplay();
}

void CanvasView::touchesEnded(const uikit::Touch& t) {
    if (!drawingStroke_) return;
    auto p = t.locationIn(this);
    // An end at the last point adds nothing, so a tap keeps one point, which smoothedPath turns
    // into a dot.
    if (current_.points.empty() || current_.points.back().x != p.x || current_.points.back().y != p.y)
        current_.points.push_back(p);
    drawing_.addStroke(std::move(current_));
    current_ = {};
    drawingStroke_ = false;
    // Told last, so drawing() already holds the new stroke.
    if (auto d = delegate.lock()) d->canvasViewDrawingDidChange(*this);
    setNeedsDisplay();
}

void CanvasView::touchesCancelled(const uikit::Touch& t) { touchesEnded(t); }

void CanvasView::draw(uikit::GraphicsContext& ctx, const uikit::Rect&) {
    for (const auto& s : drawing_.strokes())
        ctx.strokePath(Drawing::smoothedPath(s), s.tool.color, s.tool.width);
    if (drawingStroke_) ctx.strokePath(Drawing::smoothedPath(current_), current_.tool.color, current_.tool.width);
}

}  // namespace pencil
