// URL loading against the loopback fake server: what arrives at the server, what the delegate sees and on
// which thread, redirects, errors, cancel, the synchronous and block forms, and cookies across requests.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/foundation/HTTPBody.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TransferEngine.h"
#include "platform/foundation/URLConnection.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using namespace platform;
using fakes::FakeHTTPServer;
using fakes::HTTPRequest;
using fakes::HTTPResponse;

namespace {

// Records every delegate call, with the thread it arrived on.
class Recorder : public URLConnectionDelegate {
public:
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::shared_ptr<const URLResponse> response;
    std::string body;
    std::optional<Error> error;
    bool finished = false;
    std::vector<std::string> redirectTargets;
    bool followRedirects = true;
    std::function<void(URLConnection&)> onFirstData;

    // Either ending counts, so a wait on this stops at once on a failure instead of running into
    // its time limit.
    bool done() const { return finished || error.has_value(); }
    std::shared_ptr<const HTTPURLResponse> http() const {
        return std::dynamic_pointer_cast<const HTTPURLResponse>(response);
    }

    std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                        const std::shared_ptr<const URLResponse>&) override {
        note("redirect");
        redirectTargets.push_back(request.URL());
        // Returning the request follows the redirect. Returning nullopt declines it, and the
        // redirect reply is then delivered as the response.
        return followRedirects ? std::optional<URLRequest>(request) : std::nullopt;
    }
    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<const URLResponse>& r) override {
        note("response");
        response = r;
    }
    void connectionDidReceiveData(URLConnection& connection, const Data& data) override {
        // Taken before the append, so it is true while nothing has been stored yet. The hook runs
        // after the append, so a cancel or suspend made inside it still leaves this call's bytes
        // in body.
        bool first = body.empty();
        note("data");
        body += data.toString();
        if (first && onFirstData) onFirstData(connection);
    }
    void connectionDidFinishLoading(URLConnection&) override {
        note("finish");
        finished = true;
    }
    void connectionDidFailWithError(URLConnection&, const Error& e) override {
        note("fail");
        error = e;
    }

private:
    void note(const std::string& event) {
        // Consecutive data calls count once: how the body is split is the transport's business.
        if (!(event == "data" && !events.empty() && events.back() == "data")) events.push_back(event);
        // Noted for each call, including data calls folded together above, so threads can be
        // longer than events.
        threads.push_back(std::this_thread::get_id());
    }
};

class URLConnectionTest : public KesuTest {
protected:
    // Loads `request` asynchronously on this thread's loop until the delegate hears the end.
    std::shared_ptr<Recorder> load(const URLRequest& request, std::shared_ptr<Recorder> recorder = nullptr) {
        // A caller passes its own recorder when it must be set up before the load starts, for
        // example to decline redirects.
        if (!recorder) recorder = std::make_shared<Recorder>();
        auto connection = URLConnection::create(request, recorder);
        // A timeout is recorded here but does not end the test, so callers check finished or error
        // themselves before relying on the result.
        EXPECT_TRUE(runUntil([&] { return recorder->done(); }, 10)) << request.URL();
        return recorder;
    }

    // GoogleTest builds a new fixture for each test, so request and connection counts start from
    // zero every time.
    FakeHTTPServer server;
};

TEST_F(URLConnectionTest, GetDeliversStatusHeadersAndBodyOnTheMainLoop) {
    HTTPResponse reply = HTTPResponse::text(200, "<p>hello</p>", "text/html; charset=GBK");
    reply.headers.emplace_back("X-Sts", "7");
    // The name carries a directory part, of which suggestedFilename() below must keep only the
    // last component, so that the server cannot choose the folder.
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"../report.html\"");
    server.route("/page", reply);

    URLRequest request(server.url("/page?a=1&b=two"));
    request.setValue("KesuTest/1.0", "User-Agent");
    auto recorder = load(request);

    ASSERT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
    // The load was started on this thread, so its loop must deliver every call, repeated data
    // calls included.
    for (auto id : recorder->threads) EXPECT_EQ(id, std::this_thread::get_id());
    auto http = recorder->http();
    ASSERT_TRUE(http);
    EXPECT_EQ(http->statusCode(), 200);
    EXPECT_EQ(http->URL(), server.url("/page?a=1&b=two"));
    // Sent as X-Sts and looked up in lower case: header names match regardless of case.
    EXPECT_EQ(http->allHeaderFields().value("x-sts"), "7");
    EXPECT_EQ(http->MIMEType(), "text/html");
    EXPECT_EQ(http->textEncodingName(), "GBK");
    // The body is 3 + 5 + 4 = 12 bytes: opening tag, text and closing tag.
    EXPECT_EQ(http->expectedContentLength(), 12);
    EXPECT_EQ(http->suggestedFilename(), "report.html");
    EXPECT_EQ(recorder->body, "<p>hello</p>");

    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->path, "/page");
    EXPECT_EQ(seen->query, "a=1&b=two");
    EXPECT_EQ(seen->header("User-Agent"), "KesuTest/1.0");
}

TEST_F(URLConnectionTest, ErrorStatusesAreResponsesNotErrors) {
    for (int status : {404, 500, 401}) {
        HTTPResponse reply = HTTPResponse::text(status, "status " + std::to_string(status));
        // Spelled differently from the lookup below, which has to find it all the same. The 401 is
        // expected to reach the delegate as an ordinary response, with its challenge header
        // readable.
        reply.headers.emplace_back("Www-Authenticate", "Basic realm=\"x\"");
        // Each round registers the same path again, so the reply now carries the new status.
        server.route("/s", reply);
        auto recorder = load(URLRequest(server.url("/s")));
        SCOPED_TRACE(status);
        ASSERT_TRUE(recorder->finished);
        ASSERT_TRUE(recorder->http());
        EXPECT_EQ(recorder->http()->statusCode(), status);
        EXPECT_EQ(recorder->http()->valueForHTTPHeaderField("WWW-Authenticate"), "Basic realm=\"x\"");
        EXPECT_EQ(recorder->body, "status " + std::to_string(status));
    }
}

TEST_F(URLConnectionTest, FormAndMultipartBodiesArriveByteExact) {
    URLRequest form(server.url("/form"));
    // The fields keep the order given here and are not sorted by name. A space becomes a plus, the
    // & and = inside a value become %26 and %3D, and each byte of the UTF-8 character is escaped
    // on its own.
    HTTPBody::setFormBody(form, {{"z", "last first"}, {"a", "x&y=z"}, {"name", "\xE4\xB8\xAD"}});
    load(form);
    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen->body, "z=last+first&a=x%26y%3Dz&name=%E4%B8%AD");

    // A fixed boundary makes the whole body predictable, so it can be compared byte for byte
    // below.
    MultipartFormData multipart("BOUNDARY42");
    multipart.addField("title", "My \"file\"");
    // The explicit length of 7 is needed because the literal starts with a NUL, which would
    // otherwise end the string at once. The line break and two dashes at its end look like the
    // start of a delimiter and must pass through unchanged.
    std::string binary("\x00\x01\xFF\r\n--", 7);
    multipart.addFile("upload", "a b.bin", "application/octet-stream", Data::fromString(binary));
    URLRequest post(server.url("/upload"));
    multipart.applyTo(post);
    load(post);
    seen = server.lastRequest();
    EXPECT_EQ(seen->header("Content-Type"), "multipart/form-data; boundary=BOUNDARY42");
    // The quotes in the title stay as they are because they sit in the part's body, not in a
    // quoted header parameter. The closing delimiter differs from the others by its two trailing
    // dashes.
    std::string expected =
        "--BOUNDARY42\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMy \"file\"\r\n"
        "--BOUNDARY42\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a b.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        binary + "\r\n--BOUNDARY42--\r\n";
    EXPECT_EQ(seen->body, expected);
}

TEST_F(URLConnectionTest, OtherMethodsRangeAndChunkedReplies) {
    HTTPResponse file = HTTPResponse::text(200, "0123456789abcdefghij");
    file.honourRange = true;
    server.route("/file", file);
    HTTPResponse chunked = HTTPResponse::text(200, std::string(5000, 'c'));
    chunked.chunked = true;
    // 5000 bytes in pieces of 700 make seven full chunks and a last one of 100, so the body has to
    // be joined from several pieces.
    chunked.chunkSize = 700;
    server.route("/chunked", chunked);

    URLRequest ranged(server.url("/file"));
    // Both ends are included: 10 to 14 is five bytes, and offset 10 of the 20-byte body is the
    // letter a, which gives abcde.
    HTTPBody::setRange(ranged, 10, 14);
    auto r = load(ranged);
    EXPECT_EQ(server.lastRequest()->header("Range"), "bytes=10-14");
    EXPECT_EQ(r->http()->statusCode(), 206);
    EXPECT_EQ(r->http()->allHeaderFields().value("Content-Range"), "bytes 10-14/20");
    EXPECT_EQ(r->body, "abcde");

    URLRequest head(server.url("/file"));
    head.setHTTPMethod("HEAD");
    r = load(head);
    EXPECT_EQ(server.lastRequest()->method, "HEAD");
    // A HEAD reply states the length a GET would have, here 20, but carries no body. The load must
    // therefore finish without waiting for those bytes and without a data call.
    EXPECT_EQ(r->http()->expectedContentLength(), 20);
    EXPECT_EQ(r->events, (std::vector<std::string>{"response", "finish"}));

    for (const char* method : {"PUT", "DELETE"}) {
        URLRequest request(server.url("/file"));
        request.setHTTPMethod(method);
        // A body must be sent with these methods too, not only with POST.
        request.setHTTPBody(Data::fromString("payload"));
        load(request);
        EXPECT_EQ(server.lastRequest()->method, method);
        EXPECT_EQ(server.lastRequest()->body, "payload");
    }

    r = load(URLRequest(server.url("/chunked")));
    // A chunked reply does not state its length in advance, which is reported as -1 rather than 0.
    EXPECT_EQ(r->http()->expectedContentLength(), -1);
    EXPECT_EQ(r->body, std::string(5000, 'c'));
    // Sequential loads share one kept-alive connection.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(URLConnectionTest, RedirectsAreFollowedToTheFinalURL) {
    // This target is relative and has a query, the next one is absolute. Both must reach the
    // delegate as full URLs, with the query kept.
    server.route("/start", HTTPResponse::redirect(302, "/middle?step=2"));
    server.route("/middle", HTTPResponse::redirect(301, server.url("/final")));
    server.route("/final", HTTPResponse::text(200, "arrived"));
    server.route("/post", HTTPResponse::redirect(303, "/final"));

    auto r = load(URLRequest(server.url("/start")));
    ASSERT_TRUE(r->finished);
    // The delegate is asked once for each hop, while the bodies and statuses of the hops stay
    // hidden: only the final reply produces a response call.
    EXPECT_EQ(r->events, (std::vector<std::string>{"redirect", "redirect", "response", "data", "finish"}));
    EXPECT_EQ(r->redirectTargets,
              (std::vector<std::string>{server.url("/middle?step=2"), server.url("/final")}));
    EXPECT_EQ(r->response->URL(), server.url("/final"));
    EXPECT_EQ(r->body, "arrived");
    EXPECT_EQ(server.requestCount(), 3u);

    // 303 turns a POST into a GET without the body.
    URLRequest post(server.url("/post"));
    HTTPBody::setFormBody(post, {{"k", "v"}});
    r = load(post);
    EXPECT_EQ(server.lastRequest()->method, "GET");
    EXPECT_EQ(server.lastRequest()->body, "");
    // The content type described the dropped form body, so it must go with it.
    EXPECT_EQ(server.lastRequest()->header("Content-Type"), "");

    // A delegate that declines gets the redirect reply itself.
    auto declining = std::make_shared<Recorder>();
    declining->followRedirects = false;
    r = load(URLRequest(server.url("/start")), declining);
    EXPECT_EQ(r->http()->statusCode(), 302);
    // The header is passed on as the server sent it, still relative, unlike the resolved URL
    // offered to the delegate.
    EXPECT_EQ(r->http()->valueForHTTPHeaderField("Location"), "/middle?step=2");

    // Without redirects allowed the delegate is not asked.
    URLRequest plain(server.url("/start"));
    plain.setAllowsRedirects(false);
    r = load(plain);
    // The first event would be a redirect if the delegate had been consulted.
    EXPECT_EQ(r->events.front(), "response");
    EXPECT_EQ(r->http()->statusCode(), 302);
}

TEST_F(URLConnectionTest, RedirectLoopsEndWithTooManyRedirects) {
    server.route("/loop", HTTPResponse::redirect(302, "/loop"));
    auto r = load(URLRequest(server.url("/loop")));
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->code, URLErrorHTTPTooManyRedirects);
    // The first request is not a redirect, hence the extra one. The redirect that would exceed the
    // limit ends the load without being sent.
    EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(URLConnection::maximumRedirects + 1));
}

TEST_F(URLConnectionTest, FailuresCarryTheirCodeAndFailingURL) {
    HTTPResponse cut = HTTPResponse::text(200, std::string(1000, 'x'));
    // The connection closes after 10 of the 1000 bytes, so the load must fail even though a 200
    // status and some data had already arrived.
    cut.closeAfterBodyBytes = 10;
    server.route("/cut", cut);
    HTTPResponse garbage;
    garbage.raw = "NOT HTTP AT ALL\r\n\r\n";
    server.route("/garbage", garbage);

    std::string refusedURL;
    {
        FakeHTTPServer closed;
        refusedURL = closed.url("/x");
    }  // its port now refuses connections

    struct Case {
        std::string url;
        double timeout;
        int code;
    };
    // The ftp address is well formed and fails for its scheme, so its code differs from that of
    // the two strings that are not valid URLs.
    const Case cases[] = {
        {refusedURL, 5, URLErrorCannotConnectToHost},
        {server.url("/cut"), 5, URLErrorNetworkConnectionLost},
        {server.url("/garbage"), 5, URLErrorBadServerResponse},
        {"http://exa mple.com/", 5, URLErrorBadURL},
        {"not a url", 5, URLErrorBadURL},
        {"ftp://127.0.0.1/file", 5, URLErrorUnsupportedURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        URLRequest request(c.url);
        request.setTimeoutInterval(c.timeout);
        auto r = load(request);
        ASSERT_TRUE(r->error);
        EXPECT_FALSE(r->finished);
        EXPECT_EQ(r->error->domain, URLErrorDomain);
        EXPECT_EQ(r->error->code, c.code) << r->error->description;
        // The string must come back exactly as it was requested, even where it could not be parsed
        // as a URL.
        EXPECT_EQ(r->error->failingURL, c.url);
        EXPECT_EQ(r->error->userInfo["NSErrorFailingURLKey"].stringValue(), c.url);
        EXPECT_FALSE(r->error->description.empty());
    }
}

// A reply that does not start, or stops mid-body, times out once the interval has passed without a byte,
// measured on the process clock (virtual here): not a second before.
TEST_F(URLConnectionTest, StalledTransfersTimeOutAfterTheirInterval) {
    HTTPResponse slow = HTTPResponse::text(200, "late");
    // Both replies are held up for 60 seconds, well past the 31 seconds that the test advances in
    // total, so the timeout has to end the load first.
    slow.delay = 60;
    server.route("/slow", slow);
    HTTPResponse stall = HTTPResponse::text(200, std::string(4000, 's'));
    stall.pauseAfterBodyBytes = 100;
    stall.pauseSeconds = 60;
    server.route("/stall", stall);

    // Each case tells when its transfer has reached the stall: the first once the server has seen
    // the request, the second once the 100 bytes before the pause have arrived. The clock may move
    // only after that, or the interval would be measured from the wrong moment.
    struct Case {
        std::string path;
        std::function<bool(const Recorder&)> stalled;
    };
    const Case cases[] = {
        {"/slow", [&](const Recorder&) { return server.requestCount("/slow") >= 1; }},
        {"/stall", [](const Recorder& r) { return r.body.size() >= 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        URLRequest request(server.url(c.path));
        request.setTimeoutInterval(30);
        auto recorder = std::make_shared<Recorder>();
        auto connection = URLConnection::create(request, recorder);
        ASSERT_TRUE(runUntil([&] { return c.stalled(*recorder); }, 10));
        runUntil([] { return false; }, 0.05);  // the last bytes' activity is noted before time moves
        advance(29);
        // After 29 of 30 seconds nothing may have ended. The short wait gives a timeout that fires
        // too early the chance to show itself.
        EXPECT_FALSE(runUntil([&] { return recorder->done(); }, 0.2));
        // Brings the total to 31 seconds, just past the interval.
        advance(2);
        ASSERT_TRUE(runUntil([&] { return recorder->done(); }, 5));
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, URLErrorTimedOut) << recorder->error->description;
        EXPECT_FALSE(recorder->finished);
    }
}

// A delegate that cannot keep up holds the network back: the load waits as long as it must without timing
// out, and then every byte arrives once and in order.
TEST_F(URLConnectionTest, SuspendedReceivingWaitsWithoutTimingOutAndLosesNothing) {
    std::string body(8u << 20, '\0');
    // The letters step by 7 (a, h, o) and repeat every 26 bytes. Adding i / 4093 shifts the
    // pattern by one letter every 4093 bytes, so that a lost, repeated or swapped block does not
    // simply line up with its surroundings.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    server.route("/big", HTTPResponse::text(200, body, "application/octet-stream"));
    server.route("/sentinel", HTTPResponse::text(200, "s"));

    URLRequest request(server.url("/big"));
    request.setTimeoutInterval(5);
    auto recorder = std::make_shared<Recorder>();
    // Suspends from inside the first data call, so the delegate stops taking data while most of
    // the 8 MiB is still to come.
    recorder->onFirstData = [](URLConnection& c) { c.suspendReceiving(); };
    auto connection = URLConnection::create(request, recorder);
    auto engine = TransferEngine::shared();
    // Waits until the engine itself holds the transfer back. Suspending the delegate alone does
    // not prove that reading from the network has stopped.
    ASSERT_TRUE(runUntil([&] { return engine->heldTransferCount() == 1; }, 10));
    // What the delegate had received by the time the transfer was held, used below as the base for
    // the upper bound.
    std::size_t early = recorder->body.size();
    EXPECT_LT(early, body.size());

    // Far past the interval; two loads started one after the other let the engine look at its transfers.
    advance(60);
    ASSERT_TRUE(load(URLRequest(server.url("/sentinel")))->finished);
    ASSERT_TRUE(load(URLRequest(server.url("/sentinel")))->finished);
    EXPECT_FALSE(recorder->done());
    EXPECT_EQ(engine->heldTransferCount(), 1u);
    // Beyond the early bytes there may be a full inbox and one more block, since libcurl hands
    // over at most CURL_MAX_WRITE_SIZE bytes in a single write call.
    EXPECT_LE(recorder->body.size(), early + URLConnection::receiveBufferLimit + CURL_MAX_WRITE_SIZE)
        << "nothing more taken from the network than the inbox holds";

    connection->resumeReceiving();
    ASSERT_TRUE(runUntil([&] { return recorder->done(); }, 20));
    ASSERT_TRUE(recorder->finished) << (recorder->error ? recorder->error->description : "");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both 8 MiB strings.
    EXPECT_TRUE(recorder->body == body) << "every byte once and in order";
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(engine->heldTransferCount(), 0u);
}

// Failures loopback cannot produce (name lookup, TLS) keep their codes through the mapping.
TEST(URLErrorTest, CurlResultsMapToURLErrorCodes) {
    // Several curl results may share one code: a short body and a receive error both mean a lost
    // connection. Running out of memory has no closer match here and ends as unknown.
    const std::pair<CURLcode, int> cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, URLErrorCannotFindHost},
        {CURLE_COULDNT_CONNECT, URLErrorCannotConnectToHost},
        {CURLE_OPERATION_TIMEDOUT, URLErrorTimedOut},
        {CURLE_PARTIAL_FILE, URLErrorNetworkConnectionLost},
        {CURLE_RECV_ERROR, URLErrorNetworkConnectionLost},
        {CURLE_SSL_CONNECT_ERROR, URLErrorSecureConnectionFailed},
        {CURLE_PEER_FAILED_VERIFICATION, URLErrorServerCertificateUntrusted},
        {CURLE_URL_MALFORMAT, URLErrorBadURL},
        {CURLE_ABORTED_BY_CALLBACK, URLErrorCancelled},
        {CURLE_OUT_OF_MEMORY, URLErrorUnknown},
    };
    for (auto [curlCode, code] : cases) EXPECT_EQ(urlErrorCodeForCurlCode(curlCode), code) << curlCode;
    Error e = makeURLError(URLErrorCannotFindHost, "http://nowhere.test/");
    // Spelled out instead of using the constant, so that a change to the constant's value is
    // noticed.
    EXPECT_EQ(e.domain, "NSURLErrorDomain");
    EXPECT_EQ(e.userInfo["NSErrorFailingURLStringKey"].stringValue(), "http://nowhere.test/");
    EXPECT_EQ(e.userInfo["NSURLErrorFailingURLStringErrorKey"].stringValue(), "http://nowhere.test/");
}

TEST_F(URLConnectionTest, OfflineLoadsFailWithNotConnectedAndSendNothing) {
    server.route("/x", HTTPResponse::text(200, "x"));
    // Set before the load starts. The request count of zero below shows that the failure comes
    // without contacting the server, although it could be reached.
    Reachability::setNetworkStatus(NotReachable);
    auto r = load(URLRequest(server.url("/x")));
    ASSERT_TRUE(r->error);
    EXPECT_EQ(r->error->code, URLErrorNotConnectedToInternet);
    EXPECT_EQ(server.requestCount(), 0u);

    // WWAN is enough for loading; WiFi is not required.
    Reachability::setNetworkStatus(ReachableViaWWAN);
    r = load(URLRequest(server.url("/x")));
    EXPECT_TRUE(r->finished);
}

TEST_F(URLConnectionTest, CancelStopsEveryLaterDelegateCall) {
    HTTPResponse stream = HTTPResponse::text(200, std::string(200000, 'd'));
    // The server sends 1000 of its 200000 bytes and then pauses, so this load is cancelled in the
    // middle of a body that is still open.
    stream.pauseAfterBodyBytes = 1000;
    stream.pauseSeconds = 30;
    server.route("/stream", stream);
    server.route("/quick", HTTPResponse::text(200, std::string(50000, 'q')));
    server.route("/sentinel", HTTPResponse::text(200, "s"));

    auto cancelledAtData = std::make_shared<Recorder>();
    cancelledAtData->onFirstData = [](URLConnection& c) { c.cancel(); };
    auto c1 = URLConnection::create(URLRequest(server.url("/stream")), cancelledAtData);

    // Cancelled in its first data call while the rest of a fast reply may already be queued.
    auto quick = std::make_shared<Recorder>();
    quick->onFirstData = [](URLConnection& c) { c.cancel(); };
    auto c2 = URLConnection::create(URLRequest(server.url("/quick")), quick);

    // Cancelled before anything arrived.
    auto early = std::make_shared<Recorder>();
    auto c3 = URLConnection::create(URLRequest(server.url("/quick")), early);
    // This loop has not run since the load was created, so no delegate call can have come first,
    // and none may follow.
    c3->cancel();

    ASSERT_TRUE(runUntil([&] { return !cancelledAtData->body.empty() && !quick->body.empty(); }, 10));
    // Whatever the cancelled loads had posted runs before a load started afterwards ends.
    auto sentinel = load(URLRequest(server.url("/sentinel")));
    ASSERT_TRUE(sentinel->finished);

    EXPECT_EQ(cancelledAtData->events, (std::vector<std::string>{"response", "data"}));
    // Only the bytes sent before the pause are counted. The size of the quick load is not checked,
    // because how much its first data call holds depends on timing.
    EXPECT_EQ(cancelledAtData->body.size(), 1000u);
    EXPECT_EQ(quick->events, (std::vector<std::string>{"response", "data"}));
    EXPECT_TRUE(early->events.empty());
    EXPECT_TRUE(c1->isCancelled());
    // The engine may let go of a cancelled transfer a little later, so the count is polled. The
    // limit of 5 seconds is shorter than the server's 30 second pause, so waiting for the server
    // to finish would fail.
    EXPECT_TRUE(runUntil([] { return TransferEngine::shared()->activeTransferCount() == 0; }, 5));
}

TEST_F(URLConnectionTest, ReleasedDelegateEndsTheLoadQuietly) {
    HTTPResponse stall = HTTPResponse::text(200, std::string(5000, 's'));
    stall.pauseAfterBodyBytes = 100;
    stall.pauseSeconds = 30;
    server.route("/stall", stall);
    auto recorder = std::make_shared<Recorder>();
    // The connection must not keep its delegate alive. If it did, the reset below would release
    // nothing and the load would carry on.
    auto connection = URLConnection::create(URLRequest(server.url("/stall")), recorder);
    recorder.reset();  // before any event ran on this loop
    // The first event finds no delegate and stops the transfer while the server is still mid-body.
    EXPECT_TRUE(runUntil([&] { return connection->isCancelled(); }, 10));
    EXPECT_TRUE(runUntil([] { return TransferEngine::shared()->activeTransferCount() == 0; }, 5));
}

TEST_F(URLConnectionTest, DelegateCallsArriveOnTheStartingWorkersLoop) {
    server.route("/w", HTTPResponse::text(200, "worker"));
    auto recorder = std::make_shared<Recorder>();
    std::thread::id workerId;
    bool finishedInTime = false;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        // Created on the worker and followed by running that same thread's loop, because the
        // events are queued there and would wait forever if nobody ran it.
        auto connection = URLConnection::create(URLRequest(server.url("/w")), recorder);
        finishedInTime = RunLoop::current().runUntil([&] { return recorder->done(); }, 10);
        // Ends the load before the worker and its loop go away.
        if (!finishedInTime) connection->cancel();
    });
    // The recorder has no lock. It is read here only after the join, when the worker can no longer
    // touch it.
    worker.join();
    ASSERT_TRUE(finishedInTime);
    EXPECT_EQ(recorder->body, "worker");
    ASSERT_FALSE(recorder->threads.empty());
    for (auto id : recorder->threads) EXPECT_EQ(id, workerId);
}

TEST_F(URLConnectionTest, SynchronousRequestsOnAWorker) {
    server.route("/sync", HTTPResponse::text(404, "missing"));
    std::optional<Data> data, failed;
    std::shared_ptr<const URLResponse> response;
    Error error;
    std::thread worker([&] {
        // The response and error outputs are both optional: this call passes only the first, the
        // next one only the second.
        data = URLConnection::sendSynchronousRequest(URLRequest(server.url("/sync")), &response, nullptr);
        URLRequest bad("http://127.0.0.1:1/none");
        failed = URLConnection::sendSynchronousRequest(bad, nullptr, &error);
    });
    worker.join();
    ASSERT_TRUE(data);
    // A 404 is still a completed load, so its body is returned. An empty optional is kept for
    // loads that fail, as the second one does.
    EXPECT_EQ(data->toString(), "missing");
    auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response);
    ASSERT_TRUE(http);
    EXPECT_EQ(http->statusCode(), 404);
    EXPECT_FALSE(failed);
    EXPECT_EQ(error.code, URLErrorCannotConnectToHost);
}

TEST_F(URLConnectionTest, AsynchronousBlockRunsOnTheGivenQueueOrLoop) {
    server.route("/a", HTTPResponse::text(200, "async"));
    std::optional<Data> viaMain, viaLoop;
    std::optional<Error> errorViaLoop;
    std::thread::id mainThread;
    URLConnection::sendAsynchronousRequest(URLRequest(server.url("/a")), OperationQueue::mainQueue(),
                                           [&](auto, std::optional<Data> d, std::optional<Error>) {
                                               viaMain = d;
                                               mainThread = std::this_thread::get_id();
                                           });
    // Without a queue the block comes back through the calling thread's loop, which the wait below
    // runs for both requests.
    URLConnection::sendAsynchronousRequest(URLRequest("http://127.0.0.1:1/"), nullptr,
                                           [&](auto, std::optional<Data> d, std::optional<Error> e) {
                                               viaLoop = d;
                                               errorViaLoop = e;
                                           });
    // The second request is expected to fail and never sets its data, so the wait looks at its
    // error instead.
    ASSERT_TRUE(runUntil([&] { return viaMain && errorViaLoop; }, 10));
    EXPECT_EQ(viaMain->toString(), "async");
    EXPECT_EQ(mainThread, std::this_thread::get_id());
    EXPECT_FALSE(viaLoop);
    EXPECT_EQ(errorViaLoop->code, URLErrorCannotConnectToHost);
}

TEST_F(URLConnectionTest, CookiesSetByOneResponseAreSentWithTheNext) {
    HTTPResponse login = HTTPResponse::text(200, "ok");
    login.headers.emplace_back("Set-Cookie", "sid=abc123; Path=/; HttpOnly");
    // This cookie names no path, so it takes the directory of /login, which is the root, and is
    // sent to /account as well. The comma inside the expiry date must not be read as the start of
    // another cookie.
    login.headers.emplace_back("Set-Cookie",
                               "theme=dark; Max-Age=3600; Expires=Wed, 21 Oct 2037 07:28:00 GMT");
    // Stored but not sent below, because /account does not lie under /account/settings.
    login.headers.emplace_back("Set-Cookie", "scoped=1; Path=/account/settings");
    // Has no name and value pair, so it must be dropped without disturbing the others.
    login.headers.emplace_back("Set-Cookie", "; no name");
    server.route("/login", login);
    HTTPResponse hop = HTTPResponse::redirect(302, "/account");
    hop.headers.emplace_back("Set-Cookie", "hop=yes");
    server.route("/hop", hop);
    server.route("/account", HTTPResponse::text(200, "account"));

    load(URLRequest(server.url("/login")));
    load(URLRequest(server.url("/account")));
    EXPECT_EQ(server.lastRequest()->header("Cookie"), "sid=abc123; theme=dark");

    // A cookie set by a redirect reply travels with the redirected request.
    load(URLRequest(server.url("/hop")));
    // Checks that the last request really is the redirected one before its cookies are compared.
    EXPECT_EQ(server.lastRequest()->path, "/account");
    EXPECT_EQ(server.lastRequest()->header("Cookie"), "sid=abc123; theme=dark; hop=yes");

    // Cookies off: none sent, none stored.
    HTTPResponse more = HTTPResponse::text(200, "more");
    more.headers.emplace_back("Set-Cookie", "ignored=1");
    server.route("/more", more);
    URLRequest off(server.url("/more"));
    // The switch works in both directions: it holds back the stored cookies and ignores those in
    // the reply.
    off.setHTTPShouldHandleCookies(false);
    load(off);
    EXPECT_EQ(server.lastRequest()->header("Cookie"), "");
    auto names = HTTPCookieStorage::sharedHTTPCookieStorage()->cookies();
    // The four are sid, theme, scoped and hop; the nameless cookie and the one from /more are
    // missing.
    EXPECT_EQ(names.size(), 4u);
    for (auto& c : names) EXPECT_NE(c.name(), "ignored");
}

}  // namespace
