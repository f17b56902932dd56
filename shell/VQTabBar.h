#pragma once
// The iPhone tab bar with the raised round scan button in its middle slot.
// The button posts "clickAdd"; it selects no tab. It sticks out above the bar
// by a third of its height, and touches there still reach it.
#include <memory>
#include <string>

#include "platform/uikit/TabBarController.h"

class VQTabBar : public uikit::TabBar {
public:
    VQTabBar(uikit::ImagePtr image, std::string title);
    std::string className() const override { return "VQTabBar"; }

    uikit::ImagePtr btnImg;
    // A caption kept with the bar; it is not drawn.
    std::string title;
    // Made on first read.
    const std::shared_ptr<uikit::Button>& centerBtn();
    // Laid out but never added to the bar.
    const std::shared_ptr<uikit::Label>& centerLbl();

    void clickCenterBtn();
    // The tab buttons in slots 0 and 2, the scan button in slot 1.
    void layoutSubviews() override;
    uikit::ViewPtr hitTest(uikit::Point p) override;
    // The scan button's third above the bar.
    double overhang() const override;

private:
    std::shared_ptr<uikit::Button> centerBtn_;
    std::shared_ptr<uikit::Label> centerLbl_;
};
