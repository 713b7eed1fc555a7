/*
 * Runs URL transfers through one libcurl multi handle on a thread of the engine's own, and parses
 * and resolves URLs. start() builds a Transfer on the calling thread and queues it, cancel() and
 * resume() queue ids, and each wakes the thread, whose loop() empties the queues, drives libcurl
 * and ends finished or stalled transfers. Observer blocks run on that thread with the engine's
 * mutex released: response at most once and before any data, complete last. The mutex guards the
 * queues, the stop flag and the active count.
 */
#include "platform/foundation/TransferEngine.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ServerTrustExceptions.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"

namespace platform {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string urlPart(CURLU* u, CURLUPart part) {
    char* value = nullptr;
    std::string result;
    if (curl_url_get(u, part, &value, 0) == CURLUE_OK && value) result = value;
    curl_free(value);
    return result;
}

}  // namespace

// Schemes libcurl does not know are accepted; text it cannot parse gives nullopt. An https URL for
// "[::1]:8443" with "/a?b" gives host "::1", port 8443, path "/a" and query "b".
std::optional<URLParts> parseURLParts(const std::string& url) {
    globalInit();
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<URLParts> parts;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        parts.emplace();
        parts->scheme = asciiLower(urlPart(u, CURLUPART_SCHEME));
        parts->host = asciiLower(urlPart(u, CURLUPART_HOST));
        std::string port = urlPart(u, CURLUPART_PORT);
        // 0 means the URL names no port; the scheme's default is not filled in here.
        parts->port = port.empty() ? 0 : std::atoi(port.c_str());
        parts->path = urlPart(u, CURLUPART_PATH);
        parts->query = urlPart(u, CURLUPART_QUERY);
        if (parts->path.empty()) parts->path = "/";
        // IPv6 literals come back bracketed; cookie domains compare them bare.
        if (parts->host.size() > 2 && parts->host.front() == '[')
            parts->host = parts->host.substr(1, parts->host.size() - 2);
    }
    curl_url_cleanup(u);
    return parts;
}

std::optional<std::string> resolveURL(const std::string& base, const std::string& reference) {
    globalInit();
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> result;
    // A second URL set on the same handle is resolved against the first: with a base path of
    // "/a/b", the reference "c" gives "/a/c". An absolute reference replaces the base.
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) ==
            CURLUE_OK) {
        std::string text = urlPart(u, CURLUPART_URL);
        if (!text.empty()) result = text;
    }
    curl_url_cleanup(u);
    return result;
}

// One load: its easy handle, the memory libcurl borrows for it and the state of its response. The
// handle keeps pointers to this object, so its address must not change; only the unique_ptr that
// owns it is moved.
struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    TransferEngine::Observer observer;
    std::string url;
    double timeout = URLRequest::defaultTimeoutInterval;
    double lastActivity = 0;  // Clock seconds: the virtual clock in tests, so stalls can be driven exactly
    curl_off_t lastUp = -1, lastDown = -1;

    int status = 0;
    HTTPHeaderFields headers;
    bool inHeaders = false;
    bool responded = false;
    bool held = false;  // the observer refused bytes: receiving waits for resume()
    std::atomic<std::size_t>* heldCount = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // A transfer cancelled or failed while held leaves the held count here. The handle goes before
    // the header list, which libcurl uses without copying.
    ~Transfer() {
        setHeld(false);
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    // Reached from the end of a final header block, from the first body bytes, or from finish()
    // when a successful transfer had neither; whichever comes first reports.
    void respond() {
        if (responded) return;
        responded = true;
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        std::string finalURL = effective ? effective : url;
        if (observer.response) observer.response(status, headers, finalURL);
    }

    void touch() { lastActivity = Clock::now(); }
    void setHeld(bool value) {
        if (held == value) return;
        held = value;
        if (heldCount) value ? ++*heldCount : --*heldCount;
    }
    double deadline() const { return lastActivity + timeout; }

    static std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::size_t length = size * count;
        t->touch();
        std::string line(buffer, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // A status line starts a header block; interim (1xx) blocks are dropped when they end.
            std::size_t space = line.find(' ');
            // In "HTTP/1.1 404 Not Found" the space is at 8, so atoi reads from 9 and gives 404.
            t->status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
            t->headers = HTTPHeaderFields();
            t->inHeaders = true;
        } else if (line.empty()) {
            if (t->inHeaders && t->status >= 200) t->respond();
            // With this false, trailer fields that follow a chunked body are ignored.
            t->inHeaders = false;
        } else if (t->inHeaders) {
            std::size_t colon = line.find(':');
            if (colon != std::string::npos)
                t->headers.add(trimmed(line.substr(0, colon), " \t\r\n"),
                               trimmed(line.substr(colon + 1), " \t\r\n"));
        }
        return length;
    }

    // The observer takes a chunk whole or refuses it whole: refused bytes come again, so it must
    // not have used part of them. Without a data block the bytes are dropped.
    static std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::size_t length = size * count;
        t->touch();
        t->respond();  // non-HTTP URLs have no header block
        if (t->observer.data && length && !t->observer.data(buffer, length)) {
            // libcurl keeps these bytes and offers them again once the transfer is unpaused.
            t->setHeld(true);
            return CURL_WRITEFUNC_PAUSE;
        }
        return length;
    }

    // libcurl calls this even when nothing moves, so only a changed byte count is activity. It is
    // what keeps a long upload from counting as stalled. A nonzero return would abort the
    // transfer.
    static int onProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* t = static_cast<Transfer*>(self);
        if (down != t->lastDown || up != t->lastUp) {
            t->lastDown = down;
            t->lastUp = up;
            t->touch();
        }
        return 0;
    }
};

struct TransferEngine::Impl {
    CURLM* multi = nullptr;
    std::thread thread;
    // Separate from mutex because close() holds this one while it waits for the thread, which
    // needs mutex to reach its end.
    std::mutex joinMutex;  // close() from several threads joins once
    mutable std::mutex mutex;
    bool stopping = false;  // closed: the thread ends its transfers and returns; start() refuses
    std::vector<std::unique_ptr<Transfer>> toStart;
    std::vector<std::uint64_t> toCancel;
    std::vector<std::uint64_t> toResume;
    std::size_t activeCount = 0;
    std::atomic<std::size_t> heldCount{0};
    std::atomic<std::uint64_t> nextId{1};
    // Engine thread only.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active;

    void loop();
    void finish(std::uint64_t id, CURLcode code, const std::string& message);
    // Callable from any thread, unlike the other multi calls. A wake that arrives between polls
    // makes the next poll return at once, so queued work is not slept through.
    void wake() { curl_multi_wakeup(multi); }
};

namespace {
std::mutex g_sharedMutex;
std::weak_ptr<TransferEngine> g_shared;  // the shared engine, for closeShared() (which makes none)
}  // namespace

std::shared_ptr<TransferEngine> TransferEngine::shared() {
    return Singletons::get<TransferEngine>([] {
        auto engine = std::make_shared<TransferEngine>();
        std::lock_guard lock(g_sharedMutex);
        g_shared = engine;
        return engine;
    });
}

// Does nothing when no engine exists. The lock is released before close(), which may wait for
// running observers. While the registry keeps the closed engine, shared() still returns it and
// start() gives 0.
void TransferEngine::closeShared() {
    std::shared_ptr<TransferEngine> engine;
    {
        std::lock_guard lock(g_sharedMutex);
        engine = g_shared.lock();
    }
    if (engine) engine->close();
}

TransferEngine::TransferEngine() : _impl(std::make_unique<Impl>()) {
    globalInit();
    _impl->multi = curl_multi_init();
    curl_multi_setopt(_impl->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    _impl->thread = std::thread([impl = _impl.get()] {
        // Named for itself, not after whichever thread happened to make the engine.
        Thread::setCurrentName("transfers");
        impl->loop();
    });
}

TransferEngine::~TransferEngine() {
    close();
    // loop() uses the multi handle until it returns, so this has to follow the join.
    curl_multi_cleanup(_impl->multi);
}

void TransferEngine::close() {
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->wake();
    // Once: a second close (or the destructor after one) finds the thread joined. Closing from an
    // observer (on the engine's thread) leaves the join to the destructor.
    std::lock_guard lock(_impl->joinMutex);
    if (_impl->thread.joinable() && _impl->thread.get_id() != std::this_thread::get_id()) _impl->thread.join();
}

// Returns the transfer's id, counted from 1, or 0 when the engine is closed, in which case no
// observer block is called. A URL libcurl cannot load is not refused here; its error arrives
// through complete.
std::uint64_t TransferEngine::start(Request request, Observer observer) {
    auto t = std::make_unique<Transfer>();
    t->id = _impl->nextId++;
    t->observer = std::move(observer);
    t->url = request.url;
    t->timeout = request.timeout > 0 ? request.timeout : URLRequest::defaultTimeoutInterval;

    CURL* e = curl_easy_init();
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Redirects are not followed: a 3xx status reaches the observer like any other final response.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    if (request.acceptCompression) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // libcurl's own limits; the engine also ends a transfer idle longer than the interval (sub-second).
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(t->timeout * 1000)));
    // Takes whole seconds, rounded up: an interval of 2.5 gives 2500 ms for connecting and 3 s
    // here. Zero would switch the limit off, hence at least 1.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(t->timeout))));
    // A server with a trust exception is loaded without the certificate check (pinned to the accepted key
    // when the exception names one).
    if (auto pin = ServerTrustExceptions::shared()->exceptionForURL(request.url)) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        if (!pin->empty()) curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, pin->c_str());
    }

    const std::string method = request.method.empty() ? "GET" : request.method;
    if (method == "GET" && request.body.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // A body is set up as a POST and the method name overridden afterwards, so PUT with a body
        // sends it under PUT, while DELETE without one only changes the name.
        if (method == "POST" || !request.body.empty()) {
            // Must come before COPYPOSTFIELDS, which then copies exactly this many bytes;
            // otherwise it would stop at the first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.length()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS,
                             request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.bytes()));
        }
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    for (const auto& [name, value] : request.headers.fields())
        t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before bodies.
    if (!request.headers.contains("Expect")) t->headerList = curl_slist_append(t->headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    std::uint64_t id = t->id;
    {
        std::lock_guard lock(_impl->mutex);
        // Checked under the lock that queues, so a transfer is either refused here or certain to
        // be seen by the loop.
        if (_impl->stopping) return 0;
        _impl->toStart.push_back(std::move(t));
        ++_impl->activeCount;
    }
    _impl->wake();
    return id;
}

// Takes effect on the engine's thread, so blocks may still run after this returns. A transfer
// removed this way gets no complete call; an unknown or finished id is ignored.
void TransferEngine::cancel(std::uint64_t id) {
    {
        std::lock_guard lock(_impl->mutex);
        _impl->toCancel.push_back(id);
    }
    _impl->wake();
}

// Affects held transfers only. The thread that runs the data block also reads this queue, so a
// call made while that block is still refusing is handled after the hold is set.
void TransferEngine::resume(std::uint64_t id) {
    {
        std::lock_guard lock(_impl->mutex);
        _impl->toResume.push_back(id);
    }
    _impl->wake();
}

std::size_t TransferEngine::activeTransferCount() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->activeCount;
}

std::size_t TransferEngine::heldTransferCount() const { return _impl->heldCount.load(); }

// The transfer leaves the map, the multi handle and the count before complete runs, so the
// observer finds it gone and may start another. It is destroyed on return.
void TransferEngine::Impl::finish(std::uint64_t id, CURLcode code, const std::string& message) {
    auto it = active.find(id);
    if (it == active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    {
        std::lock_guard lock(mutex);
        --activeCount;
    }
    if (code == CURLE_OK) {
        // A success without header block or body, such as an empty file, still reports a response
        // before complete; a failure adds none.
        if (!t->responded) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            if (t->status == 0) t->status = static_cast<int>(status);
            t->respond();
        }
    }
    if (t->observer.complete) t->observer.complete(code, message);
}

void TransferEngine::Impl::loop() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<std::uint64_t> cancelling;
        std::vector<std::uint64_t> resuming;
        bool stop;
        {
            std::lock_guard lock(mutex);
            // Read together with the queues: once this is true start() refuses, so the batch taken
            // here is the last and no transfer is left behind.
            stop = stopping;
            starting.swap(toStart);
            cancelling.swap(toCancel);
            resuming.swap(toResume);
        }
        for (auto& t : starting) {
            t->touch();
            t->heldCount = &heldCount;
            curl_multi_add_handle(multi, t->easy);
            std::uint64_t id = t->id;
            active.emplace(id, std::move(t));
        }
        // Handled after the new transfers, so a cancel queued right behind its start() finds its
        // target.
        for (std::uint64_t id : cancelling) {
            auto it = active.find(id);
            if (it == active.end()) continue;
            curl_multi_remove_handle(multi, it->second->easy);
            active.erase(it);
            std::lock_guard lock(mutex);
            --activeCount;
        }
        for (std::uint64_t id : resuming) {
            auto it = active.find(id);
            if (it == active.end() || !it->second->held) continue;
            Transfer& t = *it->second;
            // Cleared before unpausing, because curl_easy_pause may call onData from within and a
            // new refusal there has to stay set.
            t.setHeld(false);
            t.touch();
            // Offers the kept bytes again at once; the observer may refuse them again.
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
        }
        if (stop) {
            std::vector<std::uint64_t> ids;
            for (auto& [id, t] : active) ids.push_back(id);
            for (std::uint64_t id : ids) finish(id, CURLE_ABORTED_BY_CALLBACK, "the transfer engine stopped");
            return;
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            if (!t) continue;
            // Copied now, as the message is no longer valid once finish() removes the handle.
            CURLcode code = message->data.result;
            std::string text = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
            finish(t->id, code, code == CURLE_OK ? "" : text);
        }

        // Stalled transfers: nothing sent or received for their whole interval, on the process clock. One
        // held by its observer is waiting for it, not for the server.
        const double now = Clock::now();
        std::vector<std::uint64_t> stalled;
        double nextDeadline = now + 1.0;
        for (auto& [id, t] : active) {
            if (t->held) {
                // Moves the idle time along, so a resumed transfer has its whole interval again.
                t->touch();
                continue;
            }
            double deadline = t->deadline();
            if (deadline <= now)
                stalled.push_back(id);
            else
                nextDeadline = std::min(nextDeadline, deadline);
        }
        for (std::uint64_t id : stalled) finish(id, CURLE_OPERATION_TIMEDOUT, "The request timed out.");
        // The complete blocks may have queued work, so begin a new pass instead of sleeping.
        if (!stalled.empty()) continue;

        // A virtual clock moves without waking this thread: look again soon while transfers run.
        double wait = Clock::isVirtual() && !active.empty() ? 0.02 : nextDeadline - now;
        // Rounded up plus 1 ms, so the poll ends past the deadline and not just short of it: 0.25
        // s gives 251 ms, the virtual clock's 0.02 s gives 21. One second is the cap.
        long long waitMs = static_cast<long long>(std::ceil(wait * 1000)) + 1;
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(waitMs, 0, 1000)), nullptr);
    }
}

}  // namespace platform
