#pragma once
// One video of the page player: a page video, an episode of a series or a related video, with its
// addresses, names and pictures. Its picture starts as the placeholder and becomes the downloaded one.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Image;
}

namespace browser {

class LMVideoItem : public std::enable_shared_from_this<LMVideoItem> {
public:
    static std::shared_ptr<LMVideoItem> itemWithTitle(const std::string& title, const std::string& imgUrl,
                                                      const std::string& playUrl, const std::string& siteUrl,
                                                      const std::string& kestoUrl, int32_t type,
                                                      const std::string& source);
    static std::shared_ptr<LMVideoItem> itemWithTitle(const std::string& title, const std::string& playUrl);
    static std::shared_ptr<LMVideoItem> itemWithTitlePlayUrl(const std::string& title, const std::string& playUrl,
                                                             const std::string& kestoUrl);
    static std::shared_ptr<LMVideoItem> itemWithTitleSiteUrl(const std::string& title, const std::string& siteUrl,
                                                             const std::string& kestoUrl);

    // Whether the picture download is running.
    bool downloader() const { return _downloading; }
    const std::shared_ptr<platform::Image>& image() const { return _image; }
    void setImage(std::shared_ptr<platform::Image> image) { _image = std::move(image); }
    int32_t type() const { return _type; }
    const std::string& source() const { return _source; }
    void setSource(const std::string& source) { _source = source; }
    const std::string& imgUrl() const { return _imgUrl; }
    const std::string& title() const { return _title; }
    void setTitle(const std::string& title) { _title = title; }
    const std::shared_ptr<platform::Image>& sourceIcon() const { return _sourceIcon; }
    void setSourceIcon(std::shared_ptr<platform::Image> icon);
    const std::string& kestoUrl() const { return _kestoUrl; }
    const std::shared_ptr<platform::Image>& sourceImage() const { return _sourceImage; }
    const std::string& playUrl() const { return _playUrl; }
    void setPlayUrl(const std::string& url) { _playUrl = url; }
    const std::string& siteUrl() const { return _siteUrl; }

    // "来源: ", the site's icon and its name drawn side by side.
    std::shared_ptr<platform::Image> compositeSourceImage() const;

private:
    LMVideoItem() = default;
    void startPictureDownload();

    bool _downloading = false;
    std::shared_ptr<platform::Image> _image;
    int32_t _type = 0;
    std::string _source;
    std::string _imgUrl;
    std::string _title;
    std::shared_ptr<platform::Image> _sourceIcon;
    std::string _kestoUrl;
    std::shared_ptr<platform::Image> _sourceImage;
    std::string _playUrl;
    std::string _siteUrl;
};

}  // namespace browser
