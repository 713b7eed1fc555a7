#pragma once
// A loopback reader channel service: "/reader/channellist" answers the scripted catalogue (JSON),
// "/reader/checkupdate" the scripted version text, and "/images/<folder>/<name>" a small PNG picture for
// every name except the ones marked as failing (404) or as HTML (an error page with status 200). Requests
// are counted per path.
#include <mutex>
#include <set>
#include <string>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeChannelService {
public:
    FakeChannelService();

    void setCatalogue(std::string json);
    void setVersion(std::string version);
    // Image paths ("/images/rss_l/a.jpg") that answer 404 or an HTML page.
    void failImage(const std::string& path);
    void htmlImage(const std::string& path);

    std::string baseURL() const { return _server.baseURL(); }
    FakeHTTPServer& server() { return _server; }

private:
    FakeHTTPServer _server;
    mutable std::mutex _mutex;
    std::string _catalogue = "{\"response\":0}";
    std::string _version;
    std::set<std::string> _failing, _html;
};

}  // namespace fakes
