/*
 * Declares the search bar view and the delegate interface it reports to. The delegate's questions
 * default to yes and its notices default to doing nothing, so an implementer overrides just what
 * it needs. The bar owns its field and button but refers to its delegate weakly. Appearance
 * setters store a value and ask for a redraw, which drawRect later reads.
 */
#pragma once
// A search bar: a rounded text field with a search glyph, an optional cancel button, and a delegate told
// of editing, text changes, the search key and the cancel button.
#include <optional>

#include "platform/ui/BarStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform {

class Button;
class Image;
class SearchBar;

// Each call receives the bar itself, so one delegate can serve several bars and tell them apart.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*searchText*/) {}
    // Asked with the range to be replaced and the replacement text. Returning false refuses the
    // edit.
    virtual bool searchBarShouldChangeTextInRange(SearchBar&, Utf16Range, const std::string&) { return true; }
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
    virtual void searchBarBookmarkButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
public:
    static std::shared_ptr<SearchBar> create(const Rect& frame = {}) { return make<SearchBar>(frame); }
    void initWithFrame(const Rect& frame) override;

    // Returns a reference obtained from the field rather than a copy kept by the bar.
    const std::string& text() const;
    void setText(const std::string& t);
    const std::string& placeholder() const;
    void setPlaceholder(const std::string& p);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool s, bool animated = false);
    bool showsBookmarkButton() const { return showsBookmark_; }
    void setShowsBookmarkButton(bool s) {
        showsBookmark_ = s;
        setNeedsLayout();
    }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) {
        barStyle_ = s;
        setNeedsDisplay();
    }
    const std::optional<Color>& tintColor() const { return tint_; }
    // Passing an empty optional returns to the colour chosen by the bar style.
    void setTintColor(std::optional<Color> c) {
        tint_ = std::move(c);
        setNeedsDisplay();
    }
    void setBackgroundImage(std::shared_ptr<Image> image) {
        backgroundImage_ = std::move(image);
        setNeedsDisplay();
    }
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    // Yields null once the delegate has been destroyed, so callers must test the result before
    // using it.
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    // The caller must keep the delegate alive elsewhere, since the bar does not.
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    // The text field inside (for traits, typing in tests and scripts).
    const std::shared_ptr<TextField>& textField() const { return field_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    // The width is passed through. A height of 44 leaves 7 above and below the field, which is 30
    // high.
    Size sizeThatFits(Size size) const override { return {size.width, 44}; }

private:
    // Defined in the source file, which keeps the field's callbacks out of the bar's public
    // interface.
    struct FieldDelegate;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancelButton_;
    // Points back to this bar with a raw pointer, so it must not be called after the bar is gone.
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    bool showsCancel_ = false, showsBookmark_ = false;
    BarStyle barStyle_ = BarStyle::Default;
    // Empty means that no tint was chosen, which differs from any actual colour.
    std::optional<Color> tint_;
    std::shared_ptr<Image> backgroundImage_;
};

}  // namespace platform
