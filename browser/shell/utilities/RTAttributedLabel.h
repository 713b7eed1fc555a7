#pragma once
// A label that lays out an attributed text itself: it finds web links in the text (or takes links from
// its owner), colours and underlines them, highlights the link under the finger and reports a tapped link
// to its delegate. It adds line and paragraph spacing, vertical centring, a bottom extension for text taller
// than the label, and a fit-to-size that shrinks the font.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"

namespace platform {
class TextFrame;
}

namespace browser {

class RTAttributedLabel;

// A link in the text: its UTF-16 range and its address.
struct RTLinkResult {
    platform::Utf16Range range;
    std::string url;
    bool operator==(const RTLinkResult&) const = default;
};

class RTAttributedLabelDelegate {
public:
    virtual ~RTAttributedLabelDelegate() = default;
    // The finger left the label; the link it went down on (none when it went down elsewhere). The label
    // opens nothing itself.
    virtual bool attributedLabelShouldFollowLink(RTAttributedLabel&, const std::optional<RTLinkResult>&) {
        return true;
    }
    // A link's colour (nullopt: the label's link colour); it may change the underline style.
    virtual std::optional<platform::Color> colorForLink(const RTLinkResult&, int& /*underlineStyle*/) {
        return std::nullopt;
    }
    // A link's underline colour (nullopt: the label's).
    virtual std::optional<platform::Color> colorForUnderlineForLink(const RTLinkResult&) {
        return std::nullopt;
    }
};

class RTAttributedLabel : public platform::Label {
public:
    // Text-checking type masks.
    static constexpr std::uint64_t kCheckingTypeLink = 32;
    static constexpr std::uint64_t kCheckingTypePhoneNumber = 0x800;
    // The microblog service's short links ("<prefix><letters and digits>") count as links too.
    static constexpr const char* kShortLinkPrefix = "http://s.kesu.cn/";

    static std::shared_ptr<RTAttributedLabel> create(const platform::Rect& frame = {}) {
        return make<RTAttributedLabel>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // ---- text ----
    platform::AttributedString attributedText();
    // Keeps a copy and drops the custom links.
    void setAttributedText(const platform::AttributedString& text);
    // "\r\n" becomes "\n" and white space is trimmed from both ends.
    void setText(const std::string& text);
    void setFont(const platform::Font& font);
    void setTextColor(const platform::Color& color);
    void setTextAlignment(platform::TextAlignment alignment);
    void setLineBreakMode(platform::LineBreakMode mode);
    // Builds the attributed text from the label's text, font, colour and paragraph settings.
    void resetAttributedText();

    // ---- settings ----
    double flineSpacing() const { return flineSpacing_; }
    void setFlineSpacing(double spacing);
    double fParagraphSpacing() const { return fParagraphSpacing_; }
    void setFParagraphSpacing(double spacing);
    const std::optional<platform::Color>& colorUnderline() const { return colorUnderline_; }
    void setColorUnderline(std::optional<platform::Color> c) { colorUnderline_ = std::move(c); }
    const platform::Color& linkColor() const { return linkColor_; }
    void setLinkColor(const platform::Color& c) { linkColor_ = c; }
    const platform::Color& highlightedLinkColor() const { return highlightedLinkColor_; }
    void setHighlightedLinkColor(const platform::Color& c) { highlightedLinkColor_ = c; }
    bool underlineLinks() const { return underlineLinks_; }
    void setUnderlineLinks(bool u) { underlineLinks_ = u; }
    bool centerVertically() const { return centerVertically_; }
    void setCenterVertically(bool c);
    bool extendBottomToFit() const { return extendBottomToFit_; }
    void setExtendBottomToFit(bool e);
    std::uint64_t automaticallyAddLinksForType() const { return linkTypes_; }
    void setAutomaticallyAddLinksForType(std::uint64_t types);
    bool onlyCatchTouchesOnLinks() const { return onlyCatchTouchesOnLinks_; }
    void setOnlyCatchTouchesOnLinks(bool o) { onlyCatchTouchesOnLinks_ = o; }
    std::shared_ptr<RTAttributedLabelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<RTAttributedLabelDelegate> d) { delegate_ = std::move(d); }

    // ---- links ----
    void addCustomLink(const std::string& url, platform::Utf16Range range);
    void removeAllCustomLinks();
    const std::vector<RTLinkResult>& customLinks() const { return customLinks_; }
    // The automatic links of the text (none unless the type mask is exactly links), "@" names left out.
    std::vector<RTLinkResult> automaticLinks() const;
    platform::AttributedString attributedTextWithLinks();
    std::optional<RTLinkResult> linkAtCharacterIndex(size_t index) const;
    std::optional<RTLinkResult> linkAtPoint(platform::Point p);
    const std::optional<RTLinkResult>& activeLink() const { return activeLink_; }

    // ---- sizes ----
    platform::Size sizeThatFits(platform::Size size) const override;
    // From maxFontSize down by one point until the text fits the constrained height (with the line
    // spacing); the label keeps the last font tried ("STHeitiSC-Light" when no name is given).
    platform::Size sizeToFitWithFont(const std::optional<std::string>& fontName, double maxFontSize,
                                     platform::Size constrainedSize);

    // ---- drawing and touches ----
    void drawTextInRect(const platform::Rect& rect) override;
    void drawActiveLinkHighlightForRect(const platform::Rect& rect);
    // Drops the laid-out text, then asks for drawing.
    void setNeedsDisplay();
    void resetTextFrame() { textFrame_.reset(); }
    const platform::Rect& drawingRect() const { return drawingRect_; }
    std::shared_ptr<platform::View> hitTest(platform::Point p, platform::Event* event) override;
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, platform::Event* event) override;

private:
    void rebuildParagraphStyle();
    // Lays the text out for the current bounds when it is not laid out yet.
    void ensureTextFrame();

    std::optional<platform::AttributedString> attributedText_;
    std::shared_ptr<platform::TextFrame> textFrame_;
    platform::Size textFrameBounds_;
    platform::Rect drawingRect_;
    std::vector<RTLinkResult> customLinks_;
    std::optional<RTLinkResult> activeLink_;
    double flineSpacing_ = 0, fParagraphSpacing_ = 0;
    std::optional<platform::Color> colorUnderline_;
    platform::Color linkColor_ = platform::Color::blueColor();
    platform::Color highlightedLinkColor_ = platform::Color::colorWithWhite(0.4, 0.3);
    bool underlineLinks_ = true;
    bool centerVertically_ = false;
    bool extendBottomToFit_ = false;
    // Links; phone numbers too where the device can call.
    std::uint64_t linkTypes_ = kCheckingTypeLink;
    bool onlyCatchTouchesOnLinks_ = true;
    std::weak_ptr<RTAttributedLabelDelegate> delegate_;
};

}  // namespace browser
