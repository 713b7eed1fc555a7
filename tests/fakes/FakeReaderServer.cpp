#include "tests/fakes/FakeReaderServer.h"

#include <cstdlib>

namespace fakes {

FakeReaderServer::FakeReaderServer() {
    auto handler = [this](const HTTPRequest& request) { return answer(request); };
    _http.route("/reader/contentlist", handler);
    _http.route("/weibo/weibolist", handler);
}

void FakeReaderServer::addChannel(const std::string& key, int count, std::int64_t newestId) {
    std::lock_guard lock(_mutex);
    _channels[key] = {count, newestId};
}

void FakeReaderServer::setFault(Fault fault) {
    std::lock_guard lock(_mutex);
    _fault = fault;
}

void FakeReaderServer::setDelay(double seconds) {
    std::lock_guard lock(_mutex);
    _delay = seconds;
}

std::string FakeReaderServer::entryJSON(const std::string& channel, std::int64_t id, int index) {
    // Pictures in turn: a large one, a placeholder and a small one, none, a medium one.
    const std::string base = "http://127.0.0.1/pic/" + channel + "/" + std::to_string(id);
    std::string images, tags;
    switch (index % 4) {
        case 0:
            images = base + "-a.jpg||size:800*600";
            tags = "<img src=\"" + base + "-a.jpg\">";
            break;
        case 1:
            images = "*;" + base + "-b.jpg||size:90*60";
            tags = "<img src=\"*\"><img src=\"" + base + "-b.jpg\">";
            break;
        case 2:
            break;
        default:
            images = base + "-c.jpg||size:400*300";
            tags = "<img src=\"" + base + "-c.jpg\">";
    }
    const std::string title =
        index % 7 == 5 ? "null" : "\"Article " + std::to_string(index) + " of " + channel + "\"";
    return "{\"contentid\":" + std::to_string(id) +
           ",\"pubdate\":" + std::to_string(1700000000 - index * 600) + ",\"title\":" + title +
           ",\"description\":\"<p>Text " + std::to_string(index) + "</p>" +
           [&] {
               std::string escaped;
               for (char c : tags) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
               return escaped;
           }() +
           "\",\"link\":\"http://127.0.0.1/a/" + std::to_string(id) +
           "\",\"author\":\"Source\",\"logo\":\"\"," + "\"imagesOru\":\"" + images + "\"}";
}

HTTPResponse FakeReaderServer::answer(const HTTPRequest& request) {
    std::lock_guard lock(_mutex);
    HTTPResponse response = HTTPResponse::text(200, "", "application/json; charset=utf-8");
    response.delay = _delay;
    switch (_fault) {
        case Fault::InvalidUtf8:
            response.body = "{\"response\":1,\"channel\":\"\xff\xfe\"}";
            return response;
        case Fault::JsonArray:
            response.body = "[1,2,3]";
            return response;
        case Fault::NotJson:
            response.body = "<html>busy</html>";
            return response;
        default:
            break;
    }
    const std::string channel = request.queryValue("channel").value_or("");
    const std::int64_t from = std::strtoll(request.queryValue("from").value_or("0").c_str(), nullptr, 10);
    int count = std::atoi(request.queryValue("pn").value_or("20").c_str());
    if (count < 1) count = 20;
    std::string entries;
    if (auto it = _channels.find(channel); it != _channels.end()) {
        const auto [total, newest] = it->second;
        int added = 0;
        for (int i = 0; i < total && added < count; ++i) {
            const std::int64_t id = newest - i;
            if (from > 0 && id > from) continue;
            if (added++) entries += ",";
            entries += entryJSON(channel, id, i);
        }
    }
    std::string code = "1";
    switch (_fault) {
        case Fault::ResponseZero:
            code = "0";
            break;
        case Fault::ResponseSeven:
            code = "7";
            break;
        case Fault::ResponseStringOne:
            code = "\"1\"";
            break;
        default:
            break;
    }
    response.body = "{" + (_fault == Fault::ResponseMissing ? std::string() : "\"response\":" + code + ",") +
                    "\"channel\":\"" + channel + "\",\"entry\":[" + entries + "]}";
    return response;
}

}  // namespace fakes
