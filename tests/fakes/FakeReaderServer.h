#pragma once
// A loopback reader server: per-channel article lists with descending 64-bit ids under
// "/reader/contentlist" (and "/weibo/weibolist"), honouring "from" (the largest id wanted, 0 for the newest)
// and "pn" (the count). Entries carry picture lists that match their <img> tags, some null titles, and a
// few placeholder, small and large pictures. Fault modes answer as a broken server would.
// Its picture side: "/pic/<channel>/<id>-a.jpg" (800 x 600), "-b.jpg" (90 x 60), "-c.jpg" (400 x 300) as
// PNG pictures of one colour per address; any "/pic/….gif" a small GIF; "/dr/W_H_Q/<address>" the same
// picture at most W x H; and
// "/pic/bad.jpg" (bytes that are no picture), "/pic/empty.jpg" (empty body), "/pic/slow.jpg" (after 2 s);
// any other picture path is 404. Requests are counted per path.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeReaderServer {
public:
    enum class Fault {
        None,
        ResponseZero,
        ResponseSeven,
        ResponseStringOne,
        ResponseMissing,
        InvalidUtf8,
        JsonArray,
        NotJson
    };

    FakeReaderServer();

    // A channel of `count` articles, ids newestId, newestId - 1, ... (newest first).
    void addChannel(const std::string& key, int count, std::int64_t newestId = 4503599627370496);
    void setFault(Fault fault);
    // Seconds every reply waits before it is sent.
    void setDelay(double seconds);

    // The body of one entry as the server sends it (JSON text), for tests that compare; its pictures are
    // addresses under `pictureBase`.
    static std::string entryJSON(const std::string& channel, std::int64_t id, int index,
                                 const std::string& pictureBase = "http://127.0.0.1");
    // A PNG of one colour.
    static std::string solidPNG(int width, int height, std::uint32_t rgb);

    std::string baseURL() const { return _http.baseURL(); }
    std::vector<HTTPRequest> requests() const { return _http.requests(); }
    std::size_t requestCount(const std::string& path) const { return _http.requestCount(path); }
    void stop() { _http.stop(); }

private:
    HTTPResponse answer(const HTTPRequest& request);
    HTTPResponse picture(const HTTPRequest& request);

    mutable std::mutex _mutex;
    std::map<std::string, std::pair<int, std::int64_t>> _channels;
    Fault _fault = Fault::None;
    double _delay = 0;
    FakeHTTPServer _http;
};

}  // namespace fakes
