#pragma once
// What the process writes to its standard output and standard error while a capture lives, for code
// whose output goes there directly rather than through the platform log.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kesu_test {

class StdStreams {
public:
    StdStreams() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~StdStreams() { finish(); }
    StdStreams(const StdStreams&) = delete;
    StdStreams& operator=(const StdStreams&) = delete;

    // Each ends the capture, the first time either is asked.
    const std::string& out() {
        finish();
        return _out;
    }
    const std::string& err() {
        finish();
        return _err;
    }
    bool contains(std::string_view text) { return out().find(text) != std::string::npos; }

private:
    void finish() {
        if (_done) return;
        _done = true;
        _out = testing::internal::GetCapturedStdout();
        _err = testing::internal::GetCapturedStderr();
    }

    bool _done = false;
    std::string _out;
    std::string _err;
};

}  // namespace kesu_test
