#include "export/VQCompressVC.h"

#include "platform/uikit/Font.h"
#include "store/Localization.h"

VQCompressVC::VQCompressVC() { preferredContentSize = {268, 43}; }

void VQCompressVC::loadView() {
    auto root = std::make_shared<uikit::View>(uikit::Rect{0, 0, 268, 43});
    root->setBackgroundColor(uikit::Color::rgb255(83, 83, 83));
    root->setUserInteractionEnabled(true);
    textLbl = std::make_shared<uikit::Label>();
    textLbl->setFrame({0, 13, 264, 43});
    textLbl->setFont(uikit::Font::named("SFProText-Regular", 14));
    textLbl->setTextColor(uikit::Color::white());
    textLbl->textAlignment = uikit::TextAlignment::Center;
    textLbl->setText(localizedText("title_Compressed"));
    root->addSubview(textLbl);
    setView(root);
}
