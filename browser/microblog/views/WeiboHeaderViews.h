#pragma once
// The views that frame a post's text on its detail page: the one-line signature under the text (avatar,
// name, a "shared" word and optionally a grey leading line and the time) and the header above a repost's
// text (avatar and a flowing label of name, forward word with the comment, and time).
#include <memory>
#include <string>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}
namespace browser {
class UrlImageView;
}
namespace microblog {

class WeiboMessage;

// A label whose text is laid out by setWeiboContent and shown without link detection.
class WeiboCompactLabel : public browser::RTAttributedLabel {
public:
    static std::shared_ptr<WeiboCompactLabel> create(const platform::Rect& frame = {}) {
        return make<WeiboCompactLabel>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // A U+FFFC placeholder prefix.width wide (ascent prefix.height - 3, descent 3) so the first line starts
    // after the avatar; then the author, "  " + forward word + " " + content (the word left out when the
    // content is that word), and "  | " + time, each in its own colour.
    void setWeiboContent(const std::string& content, const std::string& author, const std::string& time,
                         platform::Size prefix);
};

class WeiboSignatureView : public platform::View {
public:
    static std::shared_ptr<WeiboSignatureView> create(const platform::Rect& frame = {}) {
        return make<WeiboSignatureView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    // Avatar and name of the retweeted post's author for a repost, else of the post's own; everything is
    // hidden for a repost whose retweeted post has no profile. Null is ignored.
    void setWeiboMessage(const std::shared_ptr<WeiboMessage>& message);
    const std::shared_ptr<WeiboMessage>& weiboMessage() const { return _weiboMessage; }
    bool showTimeLabel() const { return _showTimeLabel; }
    void setShowTimeLabel(bool show);
    bool showNameLabelLine() const { return _showNameLabelLine; }
    void setShowNameLabelLine(bool show);

    // (the width of the parts shown, the given height); remembers the name width.
    platform::Size sizeThatFits(platform::Size size) const override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::Label>& nameLabel() const { return _name; }
    const std::shared_ptr<platform::Label>& statusLabel() const { return _status; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return _timeLabel; }
    const std::shared_ptr<browser::UrlImageView>& photo() const { return _photo; }
    const std::shared_ptr<platform::View>& spliteView() const { return _spliteView; }
    const std::shared_ptr<platform::View>& horizontalView() const { return _horizontalView; }

private:
    void applyVisibility();

    std::shared_ptr<platform::Label> _name;
    std::shared_ptr<platform::Label> _status;
    std::shared_ptr<platform::Label> _timeLabel;
    bool _showTimeLabel = true;
    std::shared_ptr<browser::UrlImageView> _photo;
    std::shared_ptr<platform::View> _spliteView;
    std::shared_ptr<platform::View> _horizontalView;
    std::shared_ptr<WeiboMessage> _weiboMessage;
    mutable double _nameWidth = 0;
    bool _showNameLabelLine = true;
    bool _hiddenAll = false;
};

class WeiboTitleView : public platform::View {
public:
    static std::shared_ptr<WeiboTitleView> create(const platform::Rect& frame = {}) {
        return make<WeiboTitleView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // Avatar of the post's author; the label reads the post's text, author name and display time.
    void setWeiboMessage(const std::shared_ptr<WeiboMessage>& message);
    const std::shared_ptr<WeiboMessage>& weiboMessage() const { return _weiboMessage; }
    platform::Size sizeThatFits(platform::Size size) const override;
    void layoutSubviews() override;

    const std::shared_ptr<WeiboCompactLabel>& label() const { return _label; }
    const std::shared_ptr<browser::UrlImageView>& photo() const { return _photo; }

private:
    std::shared_ptr<browser::UrlImageView> _photo;
    std::shared_ptr<WeiboMessage> _weiboMessage;
    std::shared_ptr<WeiboCompactLabel> _label;
};

// The localized word for a post shared on, and forwarded within, the microblog service.
std::string weiboSharedWord();
std::string weiboForwardWord();

}  // namespace microblog
