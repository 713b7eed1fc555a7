#pragma once
// Chooses an article's front page kind by its usable pictures (more than 2: picture wall, none: no photo,
// else one photo), makes the pages inset by 8 in their slot, and gives the bounds pictures are fitted into.
#include <memory>

#include "platform/ui/Geometry.h"

namespace browser {

class Article;
class RSSFrontPageView;
class RSSFullPageView;

class RSSDetailLayoutManager {
public:
    static std::shared_ptr<RSSDetailLayoutManager> initWithRSS(std::shared_ptr<Article> rss);

    bool isMultiPhotoMode() const;
    bool isNoPhotoMode() const;
    static platform::Rect adjustFrame(const platform::Rect& rect);
    std::shared_ptr<RSSFrontPageView> createFrontPageWithFrame(const platform::Rect& rect) const;
    std::shared_ptr<RSSFullPageView> createFullPageWithFrame(const platform::Rect& rect) const;
    platform::Size getImageBoundsForFrontPageWithFrame(const platform::Rect& rect) const;
    platform::Size getImageBoundsForFullPageWithFrame(const platform::Rect& rect) const;

    const std::shared_ptr<Article>& rss() const { return _rss; }

private:
    std::shared_ptr<Article> _rss;
};

}  // namespace browser
