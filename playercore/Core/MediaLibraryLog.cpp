#include "playercore/Core/MediaLibraryLog.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace ios_vexo_player {
namespace {

// The library's own messages go nowhere: informational ones are ignored, warnings and errors are
// formatted and dropped, so nothing of the library reaches standard output or the error stream.
void DemuxerLogCallback(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line(context, level, format, args, line, sizeof(line), &printPrefix);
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
