#pragma once
// The picture cell of a thumbnail page: the article's thumbnail filling the cell inside a 10-point margin,
// with the title on a half-transparent black bar along the bottom. A tall picture shows the band one tenth
// below its top rather than its middle.
#include <memory>
#include <optional>
#include <string>

#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "platform/base/Date.h"

namespace browser {

class RSSThumbnailPagePictureCell : public RSSThumbnailPageCell {
public:
    static std::shared_ptr<RSSThumbnailPagePictureCell> create(const platform::Rect& frame,
                                                               std::shared_ptr<Article> article);
    void initialize() override;
    void layoutSubviews() override;

    void setThumbPageTitle(const std::optional<std::string>& title);
    void setThumbPageDate(const std::optional<platform::Date>& date);
    // Places the picture and the caption bar for a cell of that size.
    void setThumbPageFrame(const platform::Rect& frame);
    // The vertical contents offset that shows a tall picture's band below its top (0 for the others).
    static double ratio(double ratio, const platform::Rect& drawRect, const platform::Size& imageSize);

    const std::shared_ptr<UrlImageView>& storyPicImageView() const { return _storyPicImageView; }
    const std::shared_ptr<platform::View>& infoBackgroundView() const { return _infoBackgroundView; }

private:
    std::shared_ptr<UrlImageView> _storyPicImageView;
    std::shared_ptr<platform::View> _infoBackgroundView;
};

}  // namespace browser
