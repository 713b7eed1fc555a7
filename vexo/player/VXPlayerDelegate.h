#pragma once
// The one interface through which the player screens drive any kind of player. State numbers: 0 nothing
// asked yet, 1 playing, 2 paused or loaded, 4 stopped or closed.
#include <cstdint>
#include <string>

#include "platform/base/URL.h"

namespace vexo {

class VXPlayerDelegate {
public:
    virtual ~VXPlayerDelegate() = default;

    virtual bool loadMediaFile(const platform::URL& url, bool isLocalFile, double initPlaybackTime) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual void seekTime(double seconds) = 0;
    virtual double duration() = 0;
    virtual double currentTime() = 0;
    virtual std::string url() const = 0;
    virtual void setUrl(const std::string& url) = 0;
    virtual int32_t state() = 0;
};

}  // namespace vexo
