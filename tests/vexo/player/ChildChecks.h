#pragma once
// Failures of a case that runs in a process of its own (a death-test child, re-run from the start so that
// it inherits none of the process-wide state earlier cases left): collected while it runs and reported
// through its exit status and standard error.
#include <unistd.h>

#include <cstdio>
#include <string>

namespace player_test {

struct Checks {
    std::string failures;
    void expect(bool ok, const std::string& what) {
        if (!ok) failures += "failed: " + what + "\n";
    }
    [[noreturn]] void finish() const {
        if (!failures.empty()) std::fputs(failures.c_str(), stderr);
        std::fflush(stderr);
        _exit(failures.empty() ? 0 : 1);
    }
};

}  // namespace player_test
