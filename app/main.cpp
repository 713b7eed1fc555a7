#include <cstdio>

int main() {
    std::puts("kesu-browser");
    return 0;
}
