// Typing 20 characters at 10 a second into the suggestion list against a loopback suggestion service that
// answers after 300 ms: main-thread time per key and requests in flight, each key waiting for its answer on
// a thread of its own. Also the address bar's layout and drawing per progress step at 1,024 points wide.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/addressbar/LMAddressBarDropDownView.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every request with ["key",["key 1"]] after a delay, one thread per connection.
class SlowSuggestionServer {
public:
    SlowSuggestionServer() {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        listen(_fd, 64);
        _accept = std::thread([this] {
            for (;;) {
                int client = accept(_fd, nullptr, nullptr);
                if (client < 0) return;
                std::thread([client] {
                    char buffer[4096];
                    ssize_t n = read(client, buffer, sizeof buffer);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    std::string request(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
                    auto start = request.find("wd=");
                    std::string key = start == std::string::npos
                                          ? ""
                                          : request.substr(start + 3, request.find('&', start) - start - 3);
                    std::string body = "[\"" + key + "\",[\"" + key + " 1\"]]";
                    std::string reply =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: "
                        "close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
                    (void)!write(client, reply.data(), reply.size());
                    close(client);
                }).detach();
            }
        });
    }
    ~SlowSuggestionServer() {
        shutdown(_fd, SHUT_RDWR);
        close(_fd);
        _accept.join();
    }
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
    std::thread _accept;
};

SlowSuggestionServer& server() {
    static SlowSuggestionServer instance;
    return instance;
}

void setUp() {
    static bool done = [] {
        char folder[] = "/tmp/kesu-bench-addressbar-XXXXXX";
        if (mkdtemp(folder)) platform::setHomeDirectory(folder);
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        platform::RunLoop::main();
        platform::UserDefaults::standardUserDefaults()->setString(
            "127.0.0.1:" + std::to_string(server().port()), browser::kSearchSuggestionServiceHostKey);
        return true;
    }();
    (void)done;
}

const std::string kTyped = "suggestions for tea.";  // 20 characters

void runFor(double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    platform::RunLoop::main().runUntil([&] { return Clock::now() >= until; }, seconds + 1);
}

// The list as built: one thread per key, each waiting on a blocking request and posting the answer back.
void BM_SuggestionListPerKey(benchmark::State& state) {
    setUp();
    double mainSeconds = 0, maxInFlight = 0;
    for (auto _ : state) {
        auto list = browser::LMAddressBarDropDownView::create(platform::Rect(0, 0, 600, 224));
        for (std::size_t i = 1; i <= kTyped.size(); ++i) {
            auto start = Clock::now();
            list->setSearchKey(kTyped.substr(0, i));
            mainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            runFor(0.1);
            maxInFlight = std::max(maxInFlight, static_cast<double>(list->requestsInFlight()));
        }
        platform::RunLoop::main().runUntil([&] { return !list->isRequestInFlight(); }, 5);
        runFor(0.05);
    }
    state.counters["main_ms_per_key"] = mainSeconds * 1000 / (kTyped.size() * state.iterations());
    state.counters["max_in_flight"] = maxInFlight;
}
BENCHMARK(BM_SuggestionListPerKey)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One progress step of the address bar at 1,024 points: layout and drawing of the bar.
void BM_AddressBarProgressStep(benchmark::State& state) {
    setUp();
    auto bar = browser::LMAddressBar::create(platform::Rect(0, 0, 1024, 32));
    bar->setUrl(platform::URL::URLWithString(
        "https://www.example.com/a/long/path/of/the/page?q=%E4%BD%A0%E5%A5%BD#top"));
    int step = 0;
    for (auto _ : state) {
        bar->setProgress(static_cast<float>(step++ % 100) / 100);
        bar->layoutIfNeeded();
        benchmark::DoNotOptimize(bar->snapshotImage());
    }
}
BENCHMARK(BM_AddressBarProgressStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
