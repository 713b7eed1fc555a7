#pragma once
// A picture view for a fixed box: the picture is scaled to cover the box and the box cut out of it on a
// background queue (a wide picture loses equal parts at both sides, a tall one keeps its top); the cut
// picture is shown and kept in the URL cache under a key of its own per box size, so the next time it
// shows at once.
#include <memory>
#include <string>

#include "browser/reader/views/UrlImageView.h"
#include "platform/base/URL.h"

namespace platform {
class OperationQueue;
}

namespace browser {

class WeiboPageSetImageView : public UrlImageView {
public:
    // The placeholder subview the view removes when it shows a picture.
    static constexpr long kPlaceholderTag = 10987;

    static std::shared_ptr<WeiboPageSetImageView> create(const platform::Rect& frame = {}) {
        return make<WeiboPageSetImageView>(frame);
    }
    ~WeiboPageSetImageView() override;
    void initWithFrame(const platform::Rect& frame) override;

    // The cut picture's cache key: the address, "pageset" and the box's width and height ("%f").
    static std::string cutKey(const std::string& url, platform::Size box);
    std::string getNewUrlWithStrUrl(const std::string& url) const;
    std::string getNewUrlWithUrl(const platform::URL& url) const { return getNewUrlWithStrUrl(url.absoluteString()); }
    // The part of a picture scaled to `target` that fills the box.
    static platform::Rect frameOfImageWillClipsByImageSize(platform::Size target, platform::Size box);
    // The size that covers the box with the picture's aspect kept.
    static platform::Size coveringSize(platform::Size image, platform::Size box);

    bool setImageFromLocalWithUrl(const std::string& url) override;
    void showImage(std::shared_ptr<platform::Image> image) override;
    void cancelOpreationQueue();
    // Waits for the queued cuts (tests).
    void waitUntilCutsAreDone();

protected:
    // Shows a picture ready for the box; subclasses hear of it here.
    virtual void display(std::shared_ptr<platform::Image> image);
    // Whether the next picture given to showImage is cut to the box first.
    void setNeedHandle(bool needHandle) { _bNeedHandle = needHandle; }

private:
    void handelImageFinished(const std::shared_ptr<platform::Image>& image);

    bool _bNeedHandle = false;
    float _fScale = 0;
    std::shared_ptr<platform::OperationQueue> _operationQueue;
};

}  // namespace browser
