#pragma once
// Downloads one image (the account's avatar) and reports the result code and the image as PNG bytes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URLConnection.h"

namespace browser {

class ImageDownloadHelperDelegate {
public:
    virtual ~ImageDownloadHelperDelegate() = default;
    // `result`: 0, or the URL loading error's code. `image`: PNG bytes, none when the bytes are no image.
    virtual void downloadFinishedWithResult(int result, const std::optional<platform::Data>& image) = 0;
};

class ImageDownloadHelper : public platform::URLConnectionDelegate,
                            public std::enable_shared_from_this<ImageDownloadHelper> {
public:
    ImageDownloadHelper(const std::string& url, std::weak_ptr<ImageDownloadHelperDelegate> delegate);
    ~ImageDownloadHelper() override;
    void download();
    const std::string& fileName() const { return _fileName; }
    std::int64_t expectedLength() const { return _expectedLength; }

    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    std::string _url;
    std::string _fileName;
    std::weak_ptr<ImageDownloadHelperDelegate> _delegate;
    std::shared_ptr<platform::URLConnection> _connection;
    platform::Data _data;
    std::int64_t _expectedLength = -1;
};

}  // namespace browser
