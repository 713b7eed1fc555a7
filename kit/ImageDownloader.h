#pragma once
// Loads images by address through the shared ImageCache: memory first, then the disk store (read and decoded
// on a worker), then the network. Requests for one address while it loads share one download. Completions run
// on the run loop of the thread that asked, except a memory hit, which completes at once so a view never
// flashes its placeholder for an image already at hand.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {
class Image;
class ImageView;
}

namespace kit {

// A request's handle: cancel() means its completion never runs.
class ImageDownload {
public:
    void cancel() { _cancelled = true; }
    bool isCancelled() const { return _cancelled; }

private:
    std::atomic<bool> _cancelled{false};
};

class ImageDownloader {
public:
    using ImagePtr = std::shared_ptr<platform::Image>;
    // The image, or nullptr and a short reason ("not an image", "HTTP 404", the connection's error).
    using Completion = std::function<void(ImagePtr image, const std::string& error)>;

    static ImageDownloader& shared();

    std::shared_ptr<ImageDownload> download(const std::string& url, Completion completion);

    // Seconds a network load may take (30 by default).
    void setTimeoutInterval(double seconds) { _timeout = seconds; }

    ImageDownloader() = default;
    ImageDownloader(const ImageDownloader&) = delete;
    ImageDownloader& operator=(const ImageDownloader&) = delete;

private:
    struct Waiter {
        std::shared_ptr<ImageDownload> handle;
        Completion completion;
        platform::RunLoop::Handle loop;
    };
    void lookOnDisk(const std::string& url);
    void startNetworkLoad(const std::string& url);
    void finish(const std::string& url, const ImagePtr& image, const std::string& error);

    std::mutex _mutex;
    std::unordered_map<std::string, std::vector<Waiter>> _loading;
    std::atomic<double> _timeout{30.0};
};

// Shows `placeholder` in the view, then the image at `url` once it arrives. A later call for the same view
// supersedes an earlier one still loading; a failed load keeps the placeholder.
void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     std::shared_ptr<platform::Image> placeholder);

}  // namespace kit
