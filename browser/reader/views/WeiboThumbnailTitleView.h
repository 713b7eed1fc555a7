#pragma once
// The header of a microblog post's cell on a thumbnail page: the author's avatar, name and the post's time.
// The time sits beside the name when the header is wide enough, otherwise under it.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace browser {

class Article;
class UrlImageView;

class WeiboThumbnailTitleView : public platform::View {
public:
    static std::shared_ptr<WeiboThumbnailTitleView> create(const platform::Rect& frame = {}) {
        return make<WeiboThumbnailTitleView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // Name, time and avatar of the post.
    void setArticle(const std::shared_ptr<Article>& article);
    void layoutSubviews() override;

    // The service's date text ("Tue May 31 17:46:55 +0800 2011") as "MM/dd HH:mm" in local time; nothing for
    // an empty text or one of another form.
    static std::optional<std::string> displayTime(const std::optional<std::string>& serviceDate);

    const std::shared_ptr<platform::Label>& nameLabel() const { return _nameLabel; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return _timeLabel; }
    const std::shared_ptr<UrlImageView>& photoImageView() const { return _photoImageView; }

private:
    std::shared_ptr<platform::Label> _timeLabel;
    std::shared_ptr<platform::Label> _nameLabel;
    std::shared_ptr<UrlImageView> _photoImageView;
};

}  // namespace browser
