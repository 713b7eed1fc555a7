#pragma once
// The stand-alone form of the picture cell: a picture of the article's first image filling the view with
// a half-transparent caption bar along the bottom holding the title and the date.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace browser {

class Article;
class UrlImageView;

class RSSThumbnailPageCellStory : public platform::View {
public:
    static std::shared_ptr<RSSThumbnailPageCellStory> create(const platform::Rect& frame,
                                                             const std::shared_ptr<Article>& article);
    void layoutSubviews() override;

    void loadInfoWithArtical(const Article& article);
    void setThumbPageStoryPic(const std::string& url);
    void setThumbPageTitle(const std::optional<std::string>& title);
    void setThumbPageDate(const std::optional<platform::Date>& date);
    void setThumbPageFrame(const platform::Rect& frame);

    const std::shared_ptr<UrlImageView>& storyPicImageView() const { return _storyPicImageView; }
    const std::shared_ptr<platform::View>& infoBackgroundView() const { return _infoBackgroundView; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& dateLabel() const { return _dateLabel; }

private:
    void build();

    std::shared_ptr<UrlImageView> _storyPicImageView;
    std::shared_ptr<platform::View> _infoBackgroundView;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Label> _dateLabel;
};

}  // namespace browser
