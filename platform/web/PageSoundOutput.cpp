#include "platform/web/PageSoundOutput.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// The module's file, as the build names it (soundsink/CMakeLists.txt).
constexpr const char* kPluginFolderName = "gstreamer-1.0";
constexpr const char* kPluginFileName = "libgstpagesound.so";

std::string pageSoundPluginFolder() {
    namespace fs = std::filesystem;
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    for (fs::path at = fs::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
         !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        if (fs::is_regular_file(at / kPluginFolderName / kPluginFileName, ec))
            return (at / kPluginFolderName).string();
        if (at == at.parent_path()) break;
    }
    return {};
}

// GStreamer's record of the plug-ins it found, kept for the page engine apart from the one every other
// GStreamer program shares. A program that runs without this plug-in folder (a media player, a test tool)
// finds the module missing from a shared record and rewrites it, and the next web process to start media
// finds it missing again and scans and rewrites it once more, on its main thread, before the page can answer.
std::string pageRegistryFile() {
    return (std::filesystem::path(g_get_user_cache_dir()) / "gstreamer-1.0" / "registry-kesu-pages.bin").string();
}

}  // namespace

bool usePageSoundSink() {
    // Pages' sound never goes to the sound server's own sink: it opens its stream corked with the first
    // frame, and the sound library's clock of a stream that never played runs on while a page's video
    // waits; on play the sink puts the first sound as far ahead as the element sat paused, so sound and
    // picture (held back by the sound) start that many seconds after the tap. The OpenAL sink reaches the
    // same server without that clock; the page sound sink plays through it, and the OpenAL sink itself
    // stays ranked above the server's sink (266) should the module be missing.
    ::setenv("GST_PLUGIN_FEATURE_RANK", (std::string(kPageSoundSinkName) + ":MAX,openalsink:300").c_str(), 0);
    std::string folder = pageSoundPluginFolder();
    if (folder.empty()) return false;
    if (!std::getenv("GST_REGISTRY_1_0") && !std::getenv("GST_REGISTRY"))
        ::setenv("GST_REGISTRY_1_0", pageRegistryFile().c_str(), 0);
    // GStreamer reads the versioned variable instead of the plain one when it is set.
    const char* variable = std::getenv("GST_PLUGIN_PATH_1_0") ? "GST_PLUGIN_PATH_1_0" : "GST_PLUGIN_PATH";
    std::string path = std::getenv(variable) ? std::getenv(variable) : "";
    if (path == folder || path.starts_with(folder + ":")) return true;
    std::string value = path.empty() ? folder : folder + ":" + path;
    return ::setenv(variable, value.c_str(), 1) == 0;
}

}  // namespace platform
