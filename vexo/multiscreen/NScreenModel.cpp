/*
 * Turns calls with C++ strings into calls of the C protocol core. Single-address commands go
 * through withAddress, which copies the address into a bounded buffer and maps the core's 0 to
 * true; starting a video or a song fills its own buffers. The object has no state of its own, so
 * initNScreenCoreWithCallBack must have set up the core before commands are sent.
 */
#include "vexo/multiscreen/NScreenModel.h"

#include <cstring>

#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

constexpr std::size_t kAddressBuffer = 128;
constexpr std::size_t kVideoAddressBuffer = 256;
constexpr std::size_t kTextBuffer = 4096;

// Copies `text` into a zero-filled buffer of N bytes, keeping a terminating zero; false when it would not
// fit.
template <std::size_t N>
bool fill(char (&buffer)[N], const std::string& text) {
    std::memset(buffer, 0, N);
    // One byte is reserved for the terminating zero: a 128-byte buffer takes at most 127
    // characters.
    if (text.size() >= N) {
        VXLOG(0x1, "text of %d bytes does not fit in %d, command refused", static_cast<int>(text.size()),
              static_cast<int>(N));
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    return true;
}

// The buffer lives on the stack, so the address is valid only during the call. An address that is
// too long gives false without reaching the core.
template <class Send>
bool withAddress(const std::string& ip, Send send) {
    char address[kAddressBuffer];
    if (!fill(address, ip)) return false;
    return send(address) == 0;
}

}  // namespace

// The clean-up call takes no handle: it acts on the core as a whole and not on something owned by
// this object.
NScreenModel::~NScreenModel() { nscreen_clean(); }

// The core is initialised before the callback is registered; -1 from either step gives false.
bool NScreenModel::initNScreenCoreWithCallBack(nscreen_callback_t callback) {
    if (nscreen_init() == -1) return false;
    return nscreen_set_callback(callback) != -1;
}

void NScreenModel::stopNscreenCore() { nscreen_clean(); }

bool NScreenModel::resetNscreenCore() {
    nscreen_reset_network();
    return true;
}

void NScreenModel::closeNetwork() { nscreen_close_network(); }

// A failed search resets the network for the next attempt but is not repeated here, so the caller
// still gets false.
bool NScreenModel::searchPeer() {
    if (nscreen_search_peer() == 0) return true;
    resetNscreenCore();
    return false;
}

bool NScreenModel::sendHeartbeat(const std::string& ip) {
    if (withAddress(ip, [](const char* a) { return nscreen_send_heartbeat(a); })) return true;
    resetNscreenCore();
    return false;
}

bool NScreenModel::startVideo(const std::string& ip, const std::string& url, const std::string& videoName,
                              int position, int protocolFlag) {
    // Static per thread: more than 8 KB stay off the stack, and two threads starting videos do not
    // overwrite each other's texts. The next call on the same thread reuses them.
    static thread_local char address[kVideoAddressBuffer];
    static thread_local char urlBuffer[kTextBuffer];
    static thread_local char nameBuffer[kTextBuffer];
    if (!fill(address, ip) || !fill(urlBuffer, url) || !fill(nameBuffer, videoName)) return false;
    // Seconds become milliseconds: 90 is sent as 90000. The product must fit an int.
    return nscreen_remote_play_video(address, urlBuffer, nameBuffer, position * 1000, protocolFlag) == 0;
}

bool NScreenModel::startMusic(const std::string& ip, const std::string& url, const std::string& musicName,
                              int position) {
    char address[kAddressBuffer];
    if (!fill(address, ip)) return false;
    char milliseconds[16];
    // Sixteen bytes hold any int with its sign and terminating zero.
    std::snprintf(milliseconds, sizeof milliseconds, "%d", position * 1000);
    const NScreenPair extras[] = {
        {"REMOTE_SONG_PATH", url},     {"REMOTE_LYRIC_PATH", ""},
        {"REMOTE_THUMB_PATH", ""},     {"REMOTE_SONG_NAME", musicName},
        {"REMOTE_SONG_TAG_NAME", ""},  {"REMOTE_SONG_TAG_ARTISTS", ""},
        {"REMOTE_SONG_TAG_ALBUM", ""}, {"REMOTE_SONG_POSITION", milliseconds},
    };
    // The count must match the entries in the table above.
    return nscreen_remote_play_music(address, extras, 8) == 0;
}

bool NScreenModel::volumeUp(const std::string& ip) { return withAddress(ip, nscreen_key_volume_up); }
bool NScreenModel::volumeDown(const std::string& ip) { return withAddress(ip, nscreen_key_volume_down); }
bool NScreenModel::pauseResume(const std::string& ip) { return withAddress(ip, nscreen_key_pause_resume); }
bool NScreenModel::stopPlay(const std::string& ip) { return withAddress(ip, nscreen_key_stop); }
bool NScreenModel::volumeMute(const std::string& ip, int mute) {
    return withAddress(
        ip, [mute](const char* a) { return nscreen_set_mute(a, static_cast<std::uint32_t>(mute)); });
}
bool NScreenModel::seek(const std::string& ip, int position) {
    return withAddress(ip, [position](const char* a) {
        return nscreen_seek(a, static_cast<std::uint32_t>(position) * 1000u);
    });
}
// Old and new devices are asked by different core calls; the caller has to know which kind it
// talks to.
bool NScreenModel::getPlayInfo(const std::string& ip, bool isoldVersion) {
    if (isoldVersion) return withAddress(ip, nscreen_get_play_info_old);
    return withAddress(ip, [](const char* a) { return nscreen_get_play_info(a, 0); });
}
bool NScreenModel::getOldVersionMusicInfo(const std::string& ip) {
    return withAddress(ip, nscreen_get_old_music_info);
}
bool NScreenModel::queryWifiStatus(const std::string& ip) {
    return withAddress(ip, nscreen_query_wifi_status);
}
bool NScreenModel::queryVersion(const std::string& ip) { return withAddress(ip, nscreen_query_version); }

}  // namespace vexo
