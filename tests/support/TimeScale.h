#pragma once
// How much longer than usual a wait on another program or thread may take: the factor in
// KESU_TEST_TIME_SCALE (the sanitizer pass sets it, since sanitized programs run several times slower),
// at least 1. Budgets only: a wait still ends as soon as what it waits for happens.
#include <cstdlib>

namespace kesu_test {

inline double timeScale() {
    static const double scale = [] {
        const char* text = std::getenv("KESU_TEST_TIME_SCALE");
        const double value = text ? std::atof(text) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return scale;
}

inline int scaledMs(int milliseconds) { return static_cast<int>(milliseconds * timeScale()); }

}  // namespace kesu_test
