#include "playercore/Core/MediaLibraryLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/base/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace ios_vexo_player {
namespace {

void DemuxerLogCallback(void*, int level, const char* format, va_list args) {
    using platform::log::Level;
    const Level target = level <= AV_LOG_ERROR     ? Level::Error
                         : level <= AV_LOG_WARNING ? Level::Warn
                         : level <= AV_LOG_INFO    ? Level::Debug
                                                   : Level::Trace;
    if (!platform::log::enabled("media library", target)) return;
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) platform::log::write("media library", target, text);
}

}  // namespace

void InstallMediaLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_callback(&DemuxerLogCallback);
    });
}

}  // namespace ios_vexo_player
