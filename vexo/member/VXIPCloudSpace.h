#pragma once
// The member's cloud space figures, in the server's own units. One object can be held by the cloud
// worker's session and by the cloud storage session at once (the worker writes, the screens read), so
// the figures sit behind a lock of their own.
#include <cstdint>
#include <mutex>

namespace vexo {

class VXIPCloudSpace {
public:
    struct Figures {
        std::uint32_t total = 0;
        std::uint32_t used = 0;
        bool operator==(const Figures&) const = default;
    };

    VXIPCloudSpace() = default;
    VXIPCloudSpace(std::uint32_t total, std::uint32_t used) : _figures{total, used} {}
    VXIPCloudSpace(const VXIPCloudSpace&) = delete;
    VXIPCloudSpace& operator=(const VXIPCloudSpace&) = delete;

    std::uint32_t total() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _figures.total;
    }
    std::uint32_t used() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _figures.used;
    }
    // Both figures at once, so that a reader never pairs a total with a used figure of another reply.
    Figures figures() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _figures;
    }
    void setFigures(const Figures& figures) {
        std::lock_guard<std::mutex> guard(_lock);
        _figures = figures;
    }
    void setTotal(std::uint32_t total) {
        std::lock_guard<std::mutex> guard(_lock);
        _figures.total = total;
    }
    void setUsed(std::uint32_t used) {
        std::lock_guard<std::mutex> guard(_lock);
        _figures.used = used;
    }

private:
    mutable std::mutex _lock;
    Figures _figures;
};

}  // namespace vexo
