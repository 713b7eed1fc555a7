// Serves one file over HTTP on loopback as if it were still downloading: part of it is there at the
// start and the rest arrives at a fixed rate; range requests are answered from what is there, and a
// connection waits for more. Prints the file's URL on standard output, logs each range request on
// standard error, and stops after the given number of seconds.
//
// usage: playercore_growing_server FILE START_BYTES BYTES_PER_SECOND [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/playercore/streaming/GrowingFileServer.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE START_BYTES BYTES_PER_SECOND [SECONDS]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long long start = std::atoll(argv[2]);
    const long long rate = std::atoll(argv[3]);
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 300;
    streaming_test::GrowingFileServer server(std::move(content), start, rate, 60000);
    const auto began = std::chrono::steady_clock::now();
    server.OnRequest([&server, began](int64_t from) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        std::fprintf(stderr, "[server %6lld ms] range request from byte %lld (%lld of %lld bytes there)\n",
                     static_cast<long long>(ms.count()), static_cast<long long>(from),
                     static_cast<long long>(server.Available()), static_cast<long long>(server.Size()));
    });
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    const std::string path(argv[1]);
    const size_t slash = path.find_last_of('/');
    std::printf("%s\n", server.Url(slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
