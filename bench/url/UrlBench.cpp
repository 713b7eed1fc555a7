// URL parsing: our parser against libcurl's URL API on the same set of realistic addresses. Each
// iteration parses every address and reads scheme, host, path and query. The ratio of the two times
// is printed at the end (below 1 means ours is faster).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/base/URL.h"

namespace {

const std::vector<std::string>& addresses() {
    static const std::vector<std::string> list = {
        "http://www.example.com/",
        "https://m.example.com.cn/news/2024/01/01/article-12345.html?from=timeline&isappinstalled=0",
        "http://video.example.net:8080/play/v_19rrfc6qeo.html?spm=a2h0k.8191407.0.0&f=1#comments",
        "https://user:secret@files.example.org/pub/release/archive-1.2.3.tar.gz",
        "http://search.example.com/s?wd=%E4%B8%AD%E6%96%87&rsv_spt=1&rsv_iqid=0xb3c1&issp=1&f=8&tn=baidu",
        "https://cdn.example.com/static/js/app.8f3a2c1b.min.js?v=20240101",
        "http://[2001:db8::1]:8443/api/v1/items?id=42&sort=desc",
        "ftp://ftp.example.com/pub/README.txt",
        "http://192.168.1.1:80/cgi-bin/luci/;stok=abc123/admin/status",
        "https://www.example.com/path/with/many/segments/a/b/c/d/e/f/g/index.html",
        "http://t.example.cn/h5/share?uid=-1&s=1024x768&option=clientsource&ver=4.2.1&plat=ipad",
        "https://img.example.com/thumb/320x180/0/7/07f3c1d2e4b5a6978899aabbccddeeff.jpg",
        "http://example.com/a%20b/c%2Fd?e=%26&f=g+h#top",
        "https://login.example.com/oauth/authorize?client_id=123&redirect_uri=https%3A%2F%2Fx.example%2Fcb"
        "&response_type=code&scope=read%20write&state=xyz",
        "file:///var/mobile/Applications/Documents/Downloads/video.mp4",
        "http://a.example/b/c/d;p?q",
    };
    return list;
}

void BM_OurParser(benchmark::State& state) {
    const auto& list = addresses();
    for (auto _ : state) {
        for (const auto& text : list) {
            auto url = platform::URL::URLWithString(text);
            if (!url) state.SkipWithError("parse failed");
            std::string scheme = url->scheme(), host = url->host(), path = url->percentEncodedPath(),
                        query = url->query();
            benchmark::DoNotOptimize(scheme);
            benchmark::DoNotOptimize(host);
            benchmark::DoNotOptimize(path);
            benchmark::DoNotOptimize(query);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_OurParser);

void BM_CurlParser(benchmark::State& state) {
    const auto& list = addresses();
    CURLU* handle = curl_url();
    for (auto _ : state) {
        for (const auto& text : list) {
            if (curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
                state.SkipWithError("parse failed");
            const CURLUPart parts[] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PATH, CURLUPART_QUERY};
            for (CURLUPart part : parts) {
                char* value = nullptr;
                curl_url_get(handle, part, &value, 0);
                benchmark::DoNotOptimize(value);
                curl_free(value);
            }
        }
    }
    curl_url_cleanup(handle);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_CurlParser);

// Console output as usual, plus the times kept to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ours = reporter.times.find("BM_OurParser");
    auto curl = reporter.times.find("BM_CurlParser");
    if (ours != reporter.times.end() && curl != reporter.times.end() && curl->second > 0)
        std::printf("URL parse time ratio (ours / libcurl): %.3f\n", ours->second / curl->second);
    return 0;
}
