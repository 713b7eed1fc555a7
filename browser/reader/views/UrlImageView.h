#pragma once
// An image view given an address: shows the picture from the shared URL data cache when it is there,
// otherwise downloads it (one download at a time), stores it in the cache and shows it. Still pictures
// are cached as full-quality JPEG; GIFs as they came, handed to the delegate to play. Main thread only.
#include <memory>
#include <string>

#include "platform/base/Data.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/ImageView.h"

namespace browser {

class UrlImageView;

// The optional calls answer whether the delegate takes them (false: not answered).
class UrlImageViewDelegate {
public:
    virtual ~UrlImageViewDelegate() = default;
    virtual void imageIsFinishedDownLoad(long tag) = 0;
    virtual bool gifImageIsFinishedDownLoad(const platform::Data& data) {
        (void)data;
        return false;
    }
    virtual bool imageIsFinishedDownLoadInView(UrlImageView& view) {
        (void)view;
        return false;
    }
    virtual bool urlImageViewDownLoadFailedWithError(UrlImageView& view, const platform::Error& error) {
        (void)view;
        (void)error;
        return false;
    }
};

class UrlImageView : public platform::ImageView, public platform::URLConnectionDelegate {
public:
    static std::shared_ptr<UrlImageView> create(const platform::Rect& frame = {}) {
        return make<UrlImageView>(frame);
    }
    ~UrlImageView() override;
    void initWithFrame(const platform::Rect& frame) override;

    std::weak_ptr<UrlImageViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<UrlImageViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::string& strUrl() const { return _strUrl; }
    // A new address cancels the running download; "http…" and "ftp…" addresses load cache first, anything
    // else is a file path (read only inside the URL cache's folder).
    void setStrUrl(const std::string& url);
    bool showBusy() const { return _showBusy; }
    void setShowBusy(bool show) { _showBusy = show; }
    bool loadFromCache() const { return _loadFromCache; }
    const std::shared_ptr<platform::URLConnection>& connection() const { return _connection; }

    // Called when the address changes and when a download brings no data; subclasses set a placeholder.
    virtual void setDefaultImage() {}
    void setImageWihtUrl(const std::string& url, const std::string& oldUrl);
    // Shows the cached picture of the address; false sends the view to download it.
    virtual bool setImageFromLocalWithUrl(const std::string& url);
    // Shows a picture that arrived (read from a file or downloaded); subclasses may prepare it first.
    virtual void showImage(std::shared_ptr<platform::Image> image) { setImage(std::move(image)); }
    void requestImageDataFromServerWithUrl(const std::string& url);
    void cancelConnection();
    void removeBusy();
    void layoutSubviews() override;

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

protected:
    // Tells the delegate on a later main-loop turn that the view shows its picture.
    void queueFinishedInView(bool withTag);
    void setLoadFromCache(bool fromCache);

private:
    void showFile(const std::string& path);

    std::weak_ptr<UrlImageViewDelegate> _delegate;
    std::string _strUrl;
    bool _showBusy = false;
    std::shared_ptr<platform::URLConnection> _connection;
    platform::Data _data;
    bool _loadFromCache = false;
};

// Whether an address (lower-cased) names a GIF.
bool isGifAddress(const std::string& url);

}  // namespace browser
