#pragma once
// The search bar: a rounded search field with a magnifier, a placeholder, an
// optional backdrop image and an optional Cancel button, telling its delegate
// when editing begins, the text changes, Search is pressed or Cancel tapped.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"

namespace uikit {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& text) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
public:
    SearchBar();
    explicit SearchBar(const Rect& frame);
    std::string className() const override { return "UISearchBar"; }

    const std::string& text() const { return field_->text(); }
    void setText(const std::string& text) { field_->setText(text); }
    const std::string& placeholder() const { return field_->placeholder; }
    void setPlaceholder(const std::string& p, std::vector<std::string> userParts = {});
    // Drawn behind the field over the whole bar; none: the platform's grey backdrop.
    ImagePtr backgroundImage;
    bool hasBackgroundImage = false;  // set with backgroundImage (a clear image hides the backdrop)
    void setBackgroundImage(ImagePtr image);
    Color searchFieldColor = Color::rgb255(118, 118, 128).withAlpha(0.12);

    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on);
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }
    const std::shared_ptr<TextField>& searchTextField() const { return field_; }

    std::weak_ptr<SearchBarDelegate> delegate;

    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size size) const override { return {size.width, 56}; }

private:
    void setup();
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    bool showsCancel_ = false;
};

}  // namespace uikit
