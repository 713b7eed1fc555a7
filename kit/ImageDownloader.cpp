/*
 * Answers a request from memory at once, or adds it to the waiters of its address, where the first
 * one starts the load: the disk on a worker, then the network from the asking thread's run loop.
 * The list in _loading, guarded by the mutex, also marks an address as loading, so a load has to
 * end in finish, which removes the list and posts the completions. On top of this, setImageWithURL
 * remembers a view's pending request and cancels it when the view is given another address.
 */
#include "kit/ImageDownloader.h"

#include "kit/ImageCache.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace kit {

// Never destroyed, because the worker and network callbacks hold a bare pointer to it and may
// still run late in the process.
ImageDownloader& ImageDownloader::shared() {
    static ImageDownloader* downloader = new ImageDownloader();
    return *downloader;
}

std::shared_ptr<ImageDownload> ImageDownloader::download(const std::string& url, Completion completion) {
    auto handle = std::make_shared<ImageDownload>();
    if (ImagePtr image = ImageCache::shared().imageFromMemory(url)) {
        if (completion) completion(image, "");
        return handle;
    }
    Waiter waiter{handle, std::move(completion), platform::RunLoop::current().handle()};
    if (!platform::URLConnection::canHandleRequest(platform::URLRequest(url))) {
        // Posted rather than called, so the caller has the handle and can still cancel before the
        // refusal is reported.
        waiter.loop.post([waiter] {
            if (!waiter.handle->isCancelled() && waiter.completion) waiter.completion(nullptr, "unsupported address");
        });
        return handle;
    }
    bool first;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto& waiters = _loading[url];
        // An empty list means that nobody is loading this address. Of three requests in a row, the
        // first finds 0 waiters and starts the load; the others find 1 and 2 and only wait.
        first = waiters.empty();
        waiters.push_back(std::move(waiter));
    }
    if (first) lookOnDisk(url);
    return handle;
}

void ImageDownloader::lookOnDisk(const std::string& url) {
    // The network load starts back on the asking thread, whose run loop delivers the connection's result.
    auto loop = platform::RunLoop::current().handle();
    platform::OperationQueue::globalQueue()->addOperationWithBlock([this, url, loop] {
        if (ImagePtr image = ImageCache::shared().imageFromDisk(url)) {
            finish(url, image, "");
            return;
        }
        // When the post is refused the load ends here for its waiters, those of other threads
        // included; otherwise their list would stay and block the address for good.
        if (!loop.post([this, url] { startNetworkLoad(url); })) finish(url, nullptr, "the asking thread has ended");
    });
}

void ImageDownloader::startNetworkLoad(const std::string& url) {
    platform::URLRequest request(url);
    request.setTimeoutInterval(_timeout.load());
    platform::URLConnection::sendAsynchronousRequest(
        request, nullptr,
        [this, url](std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Data> data,
                    std::optional<platform::Error> error) {
            if (error || !data) {
                finish(url, nullptr, error ? error->localizedDescription() : "no data");
                return;
            }
            auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
            // A response that isn't HTTP counts as 200 and is judged by its data alone. An HTTP
            // status other than 200 fails, even 204.
            int status = http ? http->statusCode() : 200;
            if (status != 200) {
                finish(url, nullptr, "HTTP " + std::to_string(status));
                return;
            }
            ImagePtr image = platform::Image::imageWithData(*data);
            if (!image) {
                finish(url, nullptr, "not an image");
                return;
            }
            // Stored before finish drops the waiters, so a request that arrives just afterwards
            // can be served from the cache.
            ImageCache::shared().store(url, image, &*data);
            finish(url, image, "");
        });
}

void ImageDownloader::finish(const std::string& url, const ImagePtr& image, const std::string& error) {
    std::vector<Waiter> waiters;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        auto it = _loading.find(url);
        if (it == _loading.end()) return;
        // The list leaves the map under the lock and is walked after it. Cancellation is tested
        // later still, when the posted block runs, so a cancel made after the load ended still
        // counts.
        waiters = std::move(it->second);
        _loading.erase(it);
    }
    for (auto& waiter : waiters) {
        waiter.loop.post([waiter, image, error] {
            if (!waiter.handle->isCancelled() && waiter.completion) waiter.completion(image, error);
        });
    }
}

namespace {

struct ViewRequests {
    std::mutex mutex;
    // The address each view waits for and its request; a view's entry goes when its image arrives.
    std::unordered_map<const platform::ImageView*, std::pair<std::string, std::shared_ptr<ImageDownload>>> latest;
};

ViewRequests& Requests() {
    static ViewRequests* requests = new ViewRequests();
    return *requests;
}

}  // namespace

void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     std::shared_ptr<platform::Image> placeholder) {
    if (!view) return;
    auto& requests = Requests();
    {
        std::lock_guard<std::mutex> guard(requests.mutex);
        auto it = requests.latest.find(view.get());
        if (it != requests.latest.end()) {
            it->second.second->cancel();
            requests.latest.erase(it);
        }
    }
    view->setImage(std::move(placeholder));
    if (url.empty()) return;
    std::weak_ptr<platform::ImageView> weak = view;
    const platform::ImageView* key = view.get();
    // A memory hit runs the completion inside download, before there is an entry to erase. Without
    // this flag the finished request would be recorded below, with no completion left to remove
    // it.
    auto completed = std::make_shared<bool>(false);
    auto handle = ImageDownloader::shared().download(url, [weak, key, url, completed](ImageDownloader::ImagePtr image,
                                                                                      const std::string&) {
        *completed = true;
        {
            std::lock_guard<std::mutex> guard(Requests().mutex);
            auto it = Requests().latest.find(key);
            if (it != Requests().latest.end() && it->second.first == url) Requests().latest.erase(it);
        }
        auto target = weak.lock();
        if (target && image) target->setImage(image);
    });
    // A memory hit has completed already; only a pending load is remembered.
    if (*completed) return;
    std::lock_guard<std::mutex> guard(requests.mutex);
    requests.latest[key] = std::make_pair(url, handle);
}

}  // namespace kit
