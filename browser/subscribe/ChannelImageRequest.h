#pragma once
// Channel image downloads: ChannelImageRequestHelper fetches one picture (10 s time-out; any body that
// decodes as a picture is a success, whatever the status), ChannelImageRequest walks a channel list with
// two chains side by side, one for large pictures and one for thumbnails, and reports once when both have
// passed the end.
#include <memory>
#include <string>
#include <vector>

#include "browser/subscribe/ChannelData.h"
#include "platform/base/Data.h"
#include "platform/foundation/URLConnection.h"

namespace browser {

class ChannelImageRequestHelper;

class ChannelImageRequestHelperDelegate {
public:
    virtual ~ChannelImageRequestHelperDelegate() = default;
    virtual void onImageRequestFinished(ChannelImageRequestHelper& helper, std::size_t context,
                                        const platform::Data& image) = 0;
    virtual void onImageRequestFailed(ChannelImageRequestHelper& helper, std::size_t context) = 0;
};

class ChannelImageRequestHelper : public platform::URLConnectionDelegate,
                                  public std::enable_shared_from_this<ChannelImageRequestHelper> {
public:
    std::string strURL;
    std::weak_ptr<ChannelImageRequestHelperDelegate> delegate;
    std::size_t context = 0;
    // Starts the download of strURL; not while one runs.
    void run();
    void cleanup();
    bool isRunning() const { return _connection != nullptr; }

    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    platform::Data _data;
    std::shared_ptr<platform::URLConnection> _connection;
};

class ChannelImageRequestDelegate {
public:
    virtual ~ChannelImageRequestDelegate() = default;
    virtual void HandleAllImageRequestFinished(bool result) = 0;
    virtual void HandleImage(const platform::Data& data, const ChannelData& channel, bool isThumb) = 0;
};

class ChannelImageRequest : public ChannelImageRequestHelperDelegate,
                            public std::enable_shared_from_this<ChannelImageRequest> {
public:
    static std::shared_ptr<ChannelImageRequest> create();
    ~ChannelImageRequest() override;

    std::weak_ptr<ChannelImageRequestDelegate> delegate;
    std::vector<std::shared_ptr<ChannelData>> channels;
    // The image server: "ChannelServerAddress" of the package's "readerInfo", else the host's reader server.
    std::string serverAddr;

    // Starts both chains at the first channel; with no channels reports `resultIfNoUpdate` at once.
    void start(bool resultIfNoUpdate);
    void grabNextLarge(std::size_t position);
    void grabNextThumb(std::size_t position);
    // "%@/images/rss_l/%@" or "%@/images/wb_l/%@" (large), ".../rss_ipad/..." or ".../wb_ipad/..."
    // (thumbnail).
    std::string imageAddress(const ChannelData& channel, bool thumb) const;

    void onImageRequestFinished(ChannelImageRequestHelper& helper, std::size_t context,
                                const platform::Data& image) override;
    void onImageRequestFailed(ChannelImageRequestHelper& helper, std::size_t context) override;

private:
    void notifyListenerIfFinished();
    void next(ChannelImageRequestHelper& helper, std::size_t context);

    std::shared_ptr<ChannelImageRequestHelper> _largeImgReq, _thumbImgReq;
    bool _finishLarge = false, _finishThumb = false;
};

}  // namespace browser
