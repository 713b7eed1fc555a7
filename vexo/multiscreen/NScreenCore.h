#pragma once
// The television remote's UDP protocol core: one socket, one receive thread, one sender per message. Free
// functions over one process-wide state; they answer 0 for success and -1 for failure. Every message
// starts with a 12-byte big-endian header (sequence word, protocol version, type); strings on the wire are
// a u32 byte count and UTF-8 bytes. Diagnostic lines go to the component's log.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

inline constexpr std::uint32_t PEER_MESSAGE_FIND_PEER = 0x9001;
inline constexpr std::uint32_t PEER_MESSAGE_INTENT = 0x9003;
inline constexpr std::uint32_t PEER_MESSAGE_KEY_EVENT = 0x8001;
inline constexpr std::uint32_t PEER_MESSAGE_HEARTBEAT = 0xF003;
inline constexpr std::uint32_t PEER_MESSAGE_SEEK = 0xF009;
inline constexpr std::uint32_t PEER_MESSAGE_OLD_MUSIC_INFO = 0xF00E;
inline constexpr std::uint32_t PEER_MESSAGE_OLD_PLAY_INFO = 0xF00F;
inline constexpr std::uint32_t PEER_MESSAGE_WIFI_STATUS = 0xF010;
inline constexpr std::uint32_t PEER_MESSAGE_VERSION = 0xF01B;
inline constexpr std::uint32_t PEER_MESSAGE_MUTE = 0xF01C;
inline constexpr std::uint32_t PEER_MESSAGE_PLAY_INFO = 0xF01E;

inline constexpr std::uint32_t kNScreenProtocolVersion = 0x00030000;
inline constexpr std::size_t kNScreenHeaderSize = 12;
inline constexpr std::size_t kNScreenMaxMessage = 4096;
// The rebuilt WiFi-status and version answers are held in this many bytes.
inline constexpr std::size_t kNScreenMaxAddressedAnswer = 1024;

inline constexpr int kNScreenKeyPauseResume = 85;
inline constexpr int kNScreenKeyStop = 86;
inline constexpr int kNScreenKeyVolumeUp = 24;
inline constexpr int kNScreenKeyVolumeDown = 25;

inline constexpr const char* kNScreenPlayVideoAction = "vexo.intent.action.REMOTE_PLAY_VIDEO";
inline constexpr const char* kNScreenPlayMusicAction = "com.vexo.nscreen.intent.action.remote_play_music";

// Receives (message type, message bytes, length, sender's dotted IPv4 address); its answer is ignored.
using nscreen_callback_t = int (*)(std::uint32_t type, const unsigned char* message, int length,
                                   const char* sender);

// Where the core listens and sends. Tests point these at free ports and the loopback broadcast address.
struct NScreenCoreSettings {
    std::uint16_t localPort = 5997;
    std::uint16_t devicePort = 5998;
    std::string broadcastAddress = "255.255.255.255";
};
NScreenCoreSettings nscreen_settings();
void nscreen_set_settings(const NScreenCoreSettings& settings);

using NScreenPair = std::pair<std::string, std::string>;

int nscreen_init();
int nscreen_set_callback(nscreen_callback_t callback);
int nscreen_clean();
int nscreen_close_network();
int nscreen_reset_network();
bool nscreen_is_started();

int nscreen_search_peer();
int nscreen_send_heartbeat(const char* ip);
int nscreen_send_key_event(const char* ip, int keyCode);
int nscreen_key_pause_resume(const char* ip);
int nscreen_key_stop(const char* ip);
int nscreen_key_volume_up(const char* ip);
int nscreen_key_volume_down(const char* ip);
int nscreen_seek(const char* ip, std::uint32_t positionMs);
int nscreen_set_mute(const char* ip, std::uint32_t flag);
int nscreen_get_old_music_info(const char* ip);
int nscreen_get_play_info_old(const char* ip);
int nscreen_get_play_info(const char* ip, std::uint32_t value);
int nscreen_query_wifi_status(const char* ip);
int nscreen_query_version(const char* ip);
// data and type may be null (absent). Refused (-1) when the intent would exceed 4096 bytes.
int nscreen_send_intent(const char* ip, const char* action, const char* data, const char* type,
                        const NScreenPair* extras, int count);
int nscreen_remote_play_video(const char* ip, const char* url, const char* name, int positionMs,
                              int playType);
int nscreen_remote_play_music(const char* ip, const NScreenPair* extras, int count);
int nscreen_send_to_device(const char* ip, const unsigned char* bytes, int length);

// The sequence word the next message will carry, and the current run id (diagnostics and tests).
std::uint32_t nscreen_peek_sequence_word();
std::uint16_t nscreen_run_id();

// Builds the bytes of a message with the next sequence word (what the senders send); -1 when it does not
// fit. Exposed so that tests can compare encodings without a socket.
int nscreen_build_intent(unsigned char* buffer, std::size_t size, const char* action, const char* data,
                         const char* type, const NScreenPair* extras, int count);

// The message handed to the callback for a received datagram, or false when it is dropped (a find-peer
// answer without ';' in its text, a rebuilt answer that would not fit).
bool nscreen_rebuild_received(const unsigned char* datagram, std::size_t length, const std::string& sender,
                              std::vector<unsigned char>& out);

}  // namespace vexo
