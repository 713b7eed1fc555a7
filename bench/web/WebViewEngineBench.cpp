// The web view (WebKit) on loopback pages: load-to-finish of a 1 MB page and of a page with 200 images,
// and the memory of a pool of 10 web views (this process plus WebKit's helper processes, as proportional
// set size in MB, as counters). Needs an X display (run under xvfb-run); compare_chromium.sh times
// Debian's chromium --headless on the same pages where it is installed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebView.h"

using namespace platform;

namespace {

// Pages and images served on loopback, one request per connection.
class PageServer {
public:
    // The address leaves the port at 0, so the kernel picks a free one and getsockname() reads it
    // back for url(). Listening starts before the thread does, so accept() has a listening socket
    // from its first call.
    PageServer() {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        listen(_fd, 256);
        _thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then shutdown() wakes the thread blocked in
    // accept(), which sees the flag and leaves its loop so that the join can return.
    ~PageServer() {
        _stop = true;
        shutdown(_fd, SHUT_RDWR);
        close(_fd);
        _thread.join();
    }
    // The map has no lock and the answering threads read it, so add everything before handing out
    // a URL, as server() does. Adding a path again replaces its entry.
    void add(const std::string& path, std::string type, std::string body) {
        _files[path] = {std::move(type), std::move(body)};
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

private:
    void serve() {
        while (!_stop) {
            int client = accept(_fd, nullptr, nullptr);
            // A failed accept() goes back to the loop condition, which is how the thread notices
            // the stop.
            if (client < 0) continue;
            // Each connection gets its own thread, so a browser fetching many images in parallel
            // is not served one at a time.
            std::thread([this, client] { answer(client); }).detach();
        }
    }
    void answer(int client) {
        std::string request;
        char buffer[4096];
        // A request may arrive in pieces, so reading goes on until the blank line that ends the
        // headers. If the client closes early, whatever came is parsed.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string path;
        // The first word, the method, is overwritten by the second: "GET /big.html HTTP/1.1"
        // leaves "/big.html". An empty request leaves an empty path, which gets the 404 reply.
        std::istringstream(request) >> path >> path;
        // The match is exact, so a query string would count as part of the path.
        auto it = _files.find(path);
        std::string reply;
        if (it == _files.end()) {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            // The no-store header makes each timed load fetch from the server again instead of
            // from a cache. The pair holds the content type first and the body second.
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " + it->second.first +
                    "\r\nContent-Length: " + std::to_string(it->second.second.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + it->second.second;
        }
        std::size_t sent = 0;
        // write() may accept only part of a large reply, such as the 1 MB page, so it is repeated
        // from the first unsent byte.
        while (sent < reply.size()) {
            ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(client);
    }

    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    // Path to content type and body.
    std::map<std::string, std::pair<std::string, std::string>> _files;
    std::thread _thread;
};

// A 1x1 PNG.
const std::string& tinyPNG() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
        0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed explicitly because the data contains zero bytes, where a C string would
    // end.
    static const std::string png(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return png;
}

PageServer& server() {
    // Allocated once and never deleted, so the detached answering threads can use its map until
    // the process exits. All pages are added before the pointer is returned.
    static PageServer* s = [] {
        auto* p = new PageServer;
        std::string big = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Big</title></head><body>";
        for (int i = 0; big.size() < 1024 * 1024; ++i)
            big += "<div class=item><h3><a href='/a/" + std::to_string(i) + "'>Headline " +
                   std::to_string(i) +
                   "</a></h3><p>Some text of the article &amp; more words, <b>bold</b> and <i>italic</i>.</p>"
                   "<ul><li>one</li><li>two</li></ul></div>\n";
        big += "</body></html>";
        p->add("/big.html", "text/html; charset=utf-8", big);
        std::string images = "<!DOCTYPE html><html><head><title>Images</title></head><body>";
        for (int i = 0; i < 200; ++i) {
            std::string path = "/img/" + std::to_string(i) + ".png";
            // The same picture is stored under 200 different paths, so the page refers to 200
            // separate resources rather than one repeated image.
            p->add(path, "image/png", tinyPNG());
            images += "<img src='" + path + "' width=40 height=40>";
        }
        images += "</body></html>";
        p->add("/images.html", "text/html; charset=utf-8", images);
        p->add("/small.html", "text/html", "<title>Small</title><p>pool member</p>");
        return p;
    }();
    return *s;
}

// Success and failure both count as an end, so a waiting loop does not sit out its timeout after a
// failed load.
struct FinishCounter : WebViewDelegate {
    int ended = 0;
    void webViewDidFinishLoad(WebView&) override { ++ended; }
    void webViewDidFailLoadWithError(WebView&, const Error&) override { ++ended; }
};

// Times each load from the request until the delegate hears that it ended, reusing one web view.
void loadToFinish(benchmark::State& state, const std::string& path) {
    auto web = WebView::create(Rect(0, 0, 768, 1004));
    auto counter = std::make_shared<FinishCounter>();
    web->setDelegate(counter);
    std::string url = server().url(path);
    // One load first, so WebKit's processes are up before the timing.
    web->loadRequest(URLRequest(url));
    RunLoop::main().runUntil([&] { return counter->ended > 0; }, 60);
    for (auto _ : state) {
        // The counter is never reset, so each wait compares with its value just before the
        // request: after the warm-up it is 1, and the first timed load ends at 2.
        int before = counter->ended;
        web->loadRequest(URLRequest(url));
        RunLoop::main().runUntil([&] { return counter->ended > before; }, 60);
    }
}

void BM_LoadToFinish1MB(benchmark::State& state) { loadToFinish(state, "/big.html"); }
// Much of the work happens in WebKit's helper processes while this one waits, so wall-clock time
// is used rather than this thread's CPU time.
BENCHMARK(BM_LoadToFinish1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadToFinish200Images(benchmark::State& state) { loadToFinish(state, "/images.html"); }
BENCHMARK(BM_LoadToFinish200Images)->Unit(benchmark::kMillisecond)->UseRealTime();

// Proportional set size of a process in kB (shared pages split among the processes sharing them).
long proportionalKB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    // For "Pss:    1234 kB", stol skips the blanks and stops at the unit, giving 1234. The colon
    // in the prefix keeps out lines such as "Pss_Anon:". A process that has gone, or whose file
    // cannot be read, counts as 0.
    while (std::getline(status, line))
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    return 0;
}

// This process and every process below it, in proportional MB.
double treeResidentMB() {
    std::map<int, int> parent;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            // atoi() gives 0 for names that are not numbers, which drops the entries in /proc that
            // are not processes.
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The command name stands in parentheses and may itself contain spaces or parentheses,
            // so parsing starts after the last one: "42 (a) b) S 7" leaves "S 7", state S and
            // parent 7. A process that ended meanwhile gives empty text and is skipped.
            std::size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 2));
            std::string state;
            int ppid = 0;
            rest >> state >> ppid;
            parent[pid] = ppid;
        }
        closedir(proc);
    }
    std::set<int> tree{static_cast<int>(getpid())};
    // The map is walked in pid order, and a child can have a lower pid than its parent, so passes
    // repeat until one adds nothing. From 500, with child 900 and grandchild 300, the first pass
    // adds 900, the second 300, and the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : parent)
            if (tree.count(ppid) && tree.insert(pid).second) grew = true;
    }
    long kb = 0;
    // Proportional sizes can be summed without counting shared pages once per process.
    for (int pid : tree) kb += proportionalKB(pid);
    return kb / 1024.0;
}

void BM_PoolOf10WebViews(benchmark::State& state) {
    // The first reading is taken before this pool's views exist, but includes memory still held
    // from benchmarks run earlier in the process.
    double before = treeResidentMB(), with = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<WebView>> pool;
        auto counter = std::make_shared<FinishCounter>();
        for (int i = 0; i < 10; ++i) {
            pool.push_back(WebView::create(Rect(0, 0, 768, 1004)));
            pool.back()->setDelegate(counter);
            pool.back()->loadRequest(URLRequest(server().url("/small.html")));
        }
        // All ten views share one counter and load one page each, so ten ends mean that the whole
        // pool is done.
        RunLoop::main().runUntil([&] { return counter->ended >= 10; }, 60);
        // Measured while the vector still holds the views; they are released at the end of the
        // iteration.
        with = treeResidentMB();
    }
    state.counters["PSS_MB_before"] = before;
    state.counters["PSS_MB_with_pool"] = with;
}
BENCHMARK(BM_PoolOf10WebViews)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
