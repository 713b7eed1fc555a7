#pragma once
// A post picture cut and scaled for its own frame. The prepared copy is kept in the URL cache under the
// picture address + "detail" + frame width and height, with its scale beside it, so the work is done once.
#include <memory>
#include <string>

#include "browser/reader/views/UrlImageView.h"

namespace microblog {

// How a w x h picture is prepared for a W x H frame: scaled by `scale`, then the `cut` window (in the
// scaled picture's points) is kept.
struct DetailImageCut {
    double scale = 1;
    platform::Rect cut;
    bool operator==(const DetailImageCut&) const = default;
};
DetailImageCut detailImageCut(platform::Size picture, platform::Size frame);

class WeiBoDetailImageView : public browser::UrlImageView {
public:
    static std::shared_ptr<WeiBoDetailImageView> create(const platform::Rect& frame = {}) {
        return make<WeiBoDetailImageView>(frame);
    }
    // The cache address of the prepared copy for this frame.
    static std::string preparedAddress(const std::string& url, platform::Size frame);

    double fScale() const { return _fScale; }
    const std::string& strMiddlePicUrl() const { return _strMiddlePicUrl; }
    void setStrMiddlePicUrl(const std::string& url) { _strMiddlePicUrl = url; }
    bool bLoadedFromMiddle() const { return _bLoadedFromMiddle; }

    void setDefaultImage() override;
    // The prepared copy when cached; else the large, else the middle picture, prepared and stored; false
    // (download) when none of them is cached.
    bool setImageFromLocalWithUrl(const std::string& url) override;
    // A downloaded picture is prepared and stored like a cached one.
    void showImage(std::shared_ptr<platform::Image> image) override;

private:
    void prepareAndShow(const std::shared_ptr<platform::Image>& picture, const std::string& url);

    double _fScale = 1;
    std::string _strMiddlePicUrl;
    bool _bLoadedFromMiddle = false;
};

}  // namespace microblog
