#pragma once
// Checks of the crop outlines a screen shows, for the whole-app tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "editing/MMCropView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQView.h"

// The outline lies exactly over the picture shown beside it: a sibling image
// view's aspect-fit picture has the outline's frame (to a point).
inline bool overThePicture(const MMCropView& outline) {
    auto* parent = outline.superviewRaw();
    if (!parent) return false;
    const auto f = outline.convertRect(outline.bounds(), nullptr);
    for (auto& s : parent->subviews()) {
        auto* iv = dynamic_cast<const uikit::ImageView*>(s.get());
        if (!iv || iv->isHidden() || !iv->image()) continue;
        const auto content = VQImageView::contentFrame(*iv);
        const auto p = iv->convertRect(content, nullptr);
        if (std::fabs(p.minX() - f.minX()) < 1 && std::fabs(p.minY() - f.minY()) < 1 &&
            std::fabs(p.width() - f.width()) < 1 && std::fabs(p.height() - f.height()) < 1)
            return true;
    }
    return false;
}

// Every crop outline shown lies inside the window, over the picture it
// crops, its corners on it.
inline testing::AssertionResult outlinesOnScreen(const uikit::Window& window) {
    std::vector<const MMCropView*> outlines;
    std::function<void(const uikit::View&)> walk = [&](const uikit::View& v) {
        if (v.isHidden()) return;
        if (auto* c = dynamic_cast<const MMCropView*>(&v)) outlines.push_back(c);
        for (auto& s : v.subviews()) walk(*s);
    };
    walk(window);
    const auto win = window.bounds();
    for (auto* c : outlines) {
        const auto f = c->convertRect(c->bounds(), nullptr);
        if (f.minX() < win.minX() - 1 || f.minY() < win.minY() - 1 || f.maxX() > win.maxX() + 1 || f.maxY() > win.maxY() + 1)
            return testing::AssertionFailure() << "the outline's box " << f.minX() << "," << f.minY() << " "
                                               << f.width() << "x" << f.height() << " leaves the window "
                                               << win.width() << "x" << win.height();
        if (!overThePicture(*c))
            return testing::AssertionFailure() << "the outline's box " << f.minX() << "," << f.minY() << " "
                                               << f.width() << "x" << f.height() << " is not over the picture";
        for (auto& h : c->points()) {
            const auto p = h->center();
            if (p.x < -1 || p.y < -1 || p.x > c->bounds().width() + 1 || p.y > c->bounds().height() + 1)
                return testing::AssertionFailure() << "a corner at " << p.x << "," << p.y << " lies off the picture "
                                                   << c->bounds().width() << "x" << c->bounds().height();
            // A handle is reached over its whole size, also where it sticks
            // out of the picture (a page that fills the photo).
            if (h->isHidden() || !h->superviewRaw()) continue;
            const auto f = h->frame();
            for (const uikit::Point q : {uikit::Point{f.minX() + 2, f.minY() + 2}, uikit::Point{f.maxX() - 2, f.maxY() - 2},
                                         uikit::Point{f.minX() + 2, f.maxY() - 2}, uikit::Point{f.maxX() - 2, f.minY() + 2}}) {
                const auto at = c->convertPoint(q, nullptr);
                if (!window.bounds().contains(at)) continue;
                if (const_cast<uikit::Window&>(window).hitTest(at).get() != h.get())
                    return testing::AssertionFailure() << "the handle at " << p.x << "," << p.y
                                                       << " is not reached at its edge " << q.x << "," << q.y;
            }
        }
    }
    return testing::AssertionSuccess();
}

