#pragma once
// One usable picture of an article as the detail pages show it: the record, its address, its display size
// (the recorded size fitted into a bound) and where its placeholder stands in the parsed text.
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/ArticleImage.h"
#include "platform/ui/Geometry.h"

namespace browser {

class RSSCTImage {
public:
    // Fits the recorded size into maxWidth × maxHeight keeping its aspect (a zero side scales by 1).
    static std::shared_ptr<RSSCTImage> initWithRSSImage(std::shared_ptr<ArticleImage> image, long offset,
                                                        double maxWidth, double maxHeight);

    const std::shared_ptr<ArticleImage>& rawImage() const { return _rawImage; }
    const std::string& url() const { return _url; }
    platform::Size size() const { return _size; }
    void setSize(platform::Size size) { _size = size; }
    // UTF-16 index of the placeholder; -1 for the front picture of mixed mode.
    long offset() const { return _offset; }
    void setOffset(long offset) { _offset = offset; }
    platform::Size origSize() const { return _origSize; }

private:
    std::shared_ptr<ArticleImage> _rawImage;
    std::string _url;
    platform::Size _size;
    long _offset = 0;
    platform::Size _origSize;
};

using RSSCTImageList = std::vector<std::shared_ptr<RSSCTImage>>;

}  // namespace browser
