/*
 * Runs a UDP remote-control protocol over one socket and one receive thread, both held in a
 * process-wide state object. nscreen_init must succeed before a send can work. The send functions
 * encode a message through Writer, which stamps it with a word made of the run id and a counter,
 * and pass it to the socket on the caller's thread. In the other direction the receive thread
 * reads a datagram, lets nscreen_rebuild_received add the sender's address to some message types,
 * and hands the result to the registered callback. Start and stop are serialized by a mutex, while
 * sends read the atomics without it.
 */
#include "vexo/multiscreen/NScreenCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

constexpr std::uint32_t kLog = 0x1;
constexpr int kReceiveWaitMs = 200;

// The core's process-wide state. Destroying it (a singleton reset) stops the thread and closes the socket.
struct NScreenCoreState {
    std::mutex lifecycle;  // init, clean and close run one at a time
    // -1 means there is no socket. Senders load this without taking the lifecycle mutex, so it has
    // to be atomic and they test it themselves.
    std::atomic<int> sockfd{-1};
    std::atomic<int> started{0};
    std::atomic<int> stop{0};
    std::thread thread;
    std::atomic<nscreen_callback_t> callback{nullptr};
    std::atomic<std::uint16_t> runId{0};
    std::atomic<std::uint16_t> sequence{0};
    // Not thread-safe by itself; it is drawn from in nscreen_init, under the lifecycle mutex.
    std::mt19937 runIdGenerator{std::random_device{}()};
    mutable std::mutex settingsMutex;
    NScreenCoreSettings settings;

    ~NScreenCoreState() { shutDown(); }

    // Stops the receive thread (it sees the flag within one receive wait), joins it and closes the socket.
    void shutDown() {
        // The flag must be set before the join, because the receive loop ends by seeing it. The
        // function can be called again when nothing runs: the thread is then not joinable and the
        // descriptor is already -1.
        stop = 1;
        started = 0;
        if (thread.joinable()) {
            // The callback runs on the receive thread, so a callback that calls nscreen_clean
            // arrives here on that thread. A thread cannot join itself, so its handle is given
            // away instead.
            if (thread.get_id() == std::this_thread::get_id())
                platform::BackgroundThreads::joinLater(std::move(thread));
            else
                thread.join();
        }
        // On the ordinary path the thread has been joined by now, so it cannot poll a descriptor
        // that was closed and reused. The exchange publishes -1 before the close, which makes
        // later sends fail early and keeps a second call from closing the same descriptor twice.
        const int fd = sockfd.exchange(-1);
        if (fd >= 0) ::close(fd);
    }

    // Returns a copy made under the mutex, since the broadcast address is a string that another
    // thread may be replacing.
    NScreenCoreSettings currentSettings() const {
        std::lock_guard lock(settingsMutex);
        return settings;
    }
};

// Callers hold the returned pointer while they work, so the state survives a singleton reset that
// happens during the call.
std::shared_ptr<NScreenCoreState> core() { return platform::Singletons::get<NScreenCoreState>(); }

void putU32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

std::uint32_t getU32(const unsigned char* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not
    // fit a signed int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Appends fields to a fixed buffer; `ok` turns false once anything would not fit.
struct Writer {
    unsigned char* buffer;
    std::size_t size;
    std::size_t used = 0;
    bool ok = true;

    void u32(std::uint32_t v) {
        // used never passes size, so the subtraction cannot wrap. Once ok is false later writes
        // are refused too, which keeps a shorter field from landing after a skipped one.
        if (!ok || size - used < 4) {
            ok = false;
            return;
        }
        putU32(buffer + used, v);
        used += 4;
    }
    void bytes(const void* data, std::size_t length) {
        if (!ok || size - used < length) {
            ok = false;
            return;
        }
        // A null text reaches this point with length 0, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (length) std::memcpy(buffer + used, data, length);
        used += length;
    }
    void string(const char* text) {
        const std::size_t length = text ? std::strlen(text) : 0;
        u32(static_cast<std::uint32_t>(length));
        bytes(text, length);
    }
    void string(const std::string& text) {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes(text.data(), text.size());
    }
};

// Run id in the high half, counter in the low half: run id 0x1234 and counter 5 give 0x12340005.
// The counter wraps from 65535 to 0 without carrying into the run id, and taking a word uses it up
// even if the send then fails.
std::uint32_t takeSequenceWord(NScreenCoreState& state) {
    const std::uint16_t counter = state.sequence.fetch_add(1);
    return (std::uint32_t(state.runId.load()) << 16) | counter;
}

void writeHeader(NScreenCoreState& state, Writer& w, std::uint32_t type) {
    w.u32(takeSequenceWord(state));
    w.u32(kNScreenProtocolVersion);
    w.u32(type);
}

int sendBytes(NScreenCoreState& state, const char* ip, const unsigned char* bytes, std::size_t length) {
    const int fd = state.sockfd.load();
    if (fd < 0) {
        VXLOG(kLog, "sockfd is closed!");
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(state.currentSettings().devicePort);
    // inet_pton accepts dotted IPv4 text, not host names, so a name fails here just like a null
    // address.
    if (!ip || inet_pton(AF_INET, ip, &to.sin_addr) != 1 ||
        ::sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        VXLOG(kLog, "sendto error!");
        return -1;
    }
    return 0;
}

// Sends a message of a header and up to two u32 body words.
int sendSimple(const char* ip, std::uint32_t type, std::initializer_list<std::uint32_t> body) {
    auto state = core();
    // Tested before the header is written so that a closed socket does not use up a sequence
    // number. sendBytes tests again because the socket may close in between.
    if (state->sockfd.load() < 0) {
        VXLOG(kLog, "sockfd is closed!");
        return -1;
    }
    // Room for 12 header bytes and two words, 20 bytes in all. A longer body needs a larger buffer
    // here, as Writer drops what does not fit and the result is not checked.
    unsigned char buffer[kNScreenHeaderSize + 8];
    Writer w{buffer, sizeof buffer};
    writeHeader(*state, w, type);
    for (std::uint32_t word : body) w.u32(word);
    return sendBytes(*state, ip, buffer, w.used);
}

void receiveLoop(NScreenCoreState* state) {
    unsigned char datagram[kNScreenMaxMessage];
    std::vector<unsigned char> message;
    // Rebuilt messages are capped at this size or less, so the vector is reused for each datagram
    // without growing. The bytes given to the callback are therefore valid until it returns.
    message.reserve(kNScreenMaxMessage);
    while (!state->stop.load()) {
        const int fd = state->sockfd.load();
        if (fd < 0) {
            VXLOG(kLog, "sockfd is closed!");
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the loop condition, which is how a stop
        // request is noticed while no traffic arrives.
        if (::poll(&p, 1, kReceiveWaitMs) <= 0 || !(p.revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps the thread from blocking past a stop request when poll reported data
        // that is gone by the time it is read.
        const ssize_t n = ::recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) VXLOG(kLog, "nscreen_task_loop: recvfrom err!");
            continue;
        }
        // Loaded anew for each datagram, after it has been read, so a datagram that arrives with
        // no callback set is consumed and discarded rather than queued.
        const nscreen_callback_t callback = state->callback.load();
        if (!callback || state->stop.load()) continue;
        char sender[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
        if (!nscreen_rebuild_received(datagram, static_cast<std::size_t>(n), sender, message)) continue;
        // The type comes from the original datagram. One shorter than the header is still
        // delivered, with type 0.
        const std::uint32_t type = n >= 12 ? getU32(datagram + 8) : 0;
        callback(type, message.data(), static_cast<int>(message.size()), sender);
    }
    VXLOG(kLog, "nscreen_task_loop exit!");
}

}  // namespace

NScreenCoreSettings nscreen_settings() { return core()->currentSettings(); }

// The device port and broadcast address apply from the next send. The local port is read when a
// socket is bound, so a change to it waits for a close and a new init.
void nscreen_set_settings(const NScreenCoreSettings& settings) {
    auto state = core();
    std::lock_guard lock(state->settingsMutex);
    state->settings = settings;
}

int nscreen_init() {
    auto state = core();
    std::lock_guard lock(state->lifecycle);
    // Drawn before the started test, so calling init on a running core changes the run id too. The
    // sequence counter is not reset.
    state->runId = static_cast<std::uint16_t>(state->runIdGenerator());
    if (state->started.load()) {
        VXLOG(kLog, "initialized already!");
        return 0;
    }
    state->shutDown();  // a thread left from an earlier run ends before the socket is replaced
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        VXLOG(kLog, "socket creating error!");
        return -1;
    }
    const int one = 1;
    // Without SO_BROADCAST the system refuses the send to the broadcast address in
    // nscreen_search_peer.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        VXLOG(kLog, "setsockopt error!");
        ::close(fd);
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(state->currentSettings().localPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        VXLOG(kLog, "Bind error!");
        ::close(fd);
        return -1;
    }
    // The descriptor and the cleared stop flag must be in place before the thread starts, since
    // the loop exits at once on either a set flag or a negative descriptor.
    state->sockfd = fd;
    state->stop = 0;
    try {
        state->thread = std::thread(receiveLoop, state.get());
    } catch (const std::system_error& e) {
        VXLOG(kLog, "can't create thread: %s", e.what());
        state->sockfd = -1;
        ::close(fd);
        return -1;
    }
    // Set last, so a failed start leaves it 0 and a later init tries again in full.
    state->started = 1;
    VXLOG(kLog, "nscreen_init OK!");
    return 0;
}

int nscreen_set_callback(nscreen_callback_t callback) {
    core()->callback = callback;
    return 0;
}

int nscreen_clean() {
    auto state = core();
    std::lock_guard lock(state->lifecycle);
    state->shutDown();
    VXLOG(kLog, "nscreen_clean OK!");
    return 0;
}

// Does the same shutdown as nscreen_clean but answers 1, so callers must not test it for 0.
int nscreen_close_network() {
    auto state = core();
    std::lock_guard lock(state->lifecycle);
    state->shutDown();
    return 1;
}

// Opens a new socket after nscreen_close_network or nscreen_clean. On a running core init returns
// early and the socket stays as it is.
int nscreen_reset_network() {
    VXLOG(kLog, "resetNetwork!");
    return nscreen_init();
}

bool nscreen_is_started() { return core()->started.load() != 0; }

// Does not advance the counter, so a send on another thread may take this word first.
std::uint32_t nscreen_peek_sequence_word() {
    auto state = core();
    return (std::uint32_t(state->runId.load()) << 16) | state->sequence.load();
}

std::uint16_t nscreen_run_id() { return core()->runId.load(); }

int nscreen_search_peer() {
    auto state = core();
    const int fd = state->sockfd.load();
    if (fd < 0) {
        VXLOG(kLog, "sockfd is closed!");
        return -1;
    }
    unsigned char buffer[kNScreenHeaderSize];
    Writer w{buffer, sizeof buffer};
    writeHeader(*state, w, PEER_MESSAGE_FIND_PEER);
    // One snapshot supplies both port and address, so they belong to the same settings even if
    // these change meanwhile.
    const NScreenCoreSettings settings = state->currentSettings();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(settings.devicePort);
    if (inet_pton(AF_INET, settings.broadcastAddress.c_str(), &to.sin_addr) != 1 ||
        ::sendto(fd, buffer, w.used, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        VXLOG(kLog, "sendto error!");
        return -1;
    }
    return 0;
}

int nscreen_send_heartbeat(const char* ip) { return sendSimple(ip, PEER_MESSAGE_HEARTBEAT, {}); }
// The body is a zero word followed by the key code: volume up sends 0 and 24, a 20-byte message.
int nscreen_send_key_event(const char* ip, int keyCode) {
    return sendSimple(ip, PEER_MESSAGE_KEY_EVENT, {0u, static_cast<std::uint32_t>(keyCode)});
}
int nscreen_key_pause_resume(const char* ip) { return nscreen_send_key_event(ip, kNScreenKeyPauseResume); }
int nscreen_key_stop(const char* ip) { return nscreen_send_key_event(ip, kNScreenKeyStop); }
int nscreen_key_volume_up(const char* ip) { return nscreen_send_key_event(ip, kNScreenKeyVolumeUp); }
int nscreen_key_volume_down(const char* ip) { return nscreen_send_key_event(ip, kNScreenKeyVolumeDown); }
int nscreen_seek(const char* ip, std::uint32_t positionMs) {
    return sendSimple(ip, PEER_MESSAGE_SEEK, {positionMs});
}
int nscreen_set_mute(const char* ip, std::uint32_t flag) { return sendSimple(ip, PEER_MESSAGE_MUTE, {flag}); }
int nscreen_get_old_music_info(const char* ip) { return sendSimple(ip, PEER_MESSAGE_OLD_MUSIC_INFO, {}); }
int nscreen_get_play_info_old(const char* ip) { return sendSimple(ip, PEER_MESSAGE_OLD_PLAY_INFO, {}); }
int nscreen_get_play_info(const char* ip, std::uint32_t value) {
    return sendSimple(ip, PEER_MESSAGE_PLAY_INFO, {value});
}
int nscreen_query_wifi_status(const char* ip) { return sendSimple(ip, PEER_MESSAGE_WIFI_STATUS, {}); }
int nscreen_query_version(const char* ip) { return sendSimple(ip, PEER_MESSAGE_VERSION, {}); }

// After the header come the action, the extras count, the key and value strings, a data flag with
// the data if present, and the type. Null data writes flag 0 while empty data writes flag 1 and a
// zero length, so the two differ on the wire; a null and an empty type look the same. Returns the
// bytes written.
int nscreen_build_intent(unsigned char* buffer, std::size_t size, const char* action, const char* data,
                         const char* type, const NScreenPair* extras, int count) {
    auto state = core();
    // The body is checked first so that a refused intent does not use up a sequence number.
    std::size_t bodySize = 4 + (action ? std::strlen(action) : 0) + 4 + 4 +
                           (data ? 4 + std::strlen(data) : 0) + (type ? 4 + std::strlen(type) : 4);
    // Each extra costs two 4-byte lengths plus its text. An action of one character with no
    // extras, data or type has a body of 4+1+4+4+4 = 17 bytes, 29 with the header. This sum must
    // change together with the writes below.
    for (int i = 0; i < count; ++i) bodySize += 8 + extras[i].first.size() + extras[i].second.size();
    // For a size under 12 the subtraction wraps to a huge number, and the last test is what
    // refuses that case.
    if (count < 0 || bodySize > size - kNScreenHeaderSize || size < kNScreenHeaderSize) {
        VXLOG(kLog, "intent too long, not sent (%d bytes)", static_cast<int>(bodySize + kNScreenHeaderSize));
        return -1;
    }
    Writer w{buffer, size};
    writeHeader(*state, w, PEER_MESSAGE_INTENT);
    w.string(action);
    w.u32(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        w.string(extras[i].first);
        w.string(extras[i].second);
    }
    if (data) {
        w.u32(1);
        w.string(data);
    } else {
        w.u32(0);
    }
    if (type)
        w.string(type);
    else
        w.u32(0);
    return w.ok ? static_cast<int>(w.used) : -1;
}

int nscreen_send_intent(const char* ip, const char* action, const char* data, const char* type,
                        const NScreenPair* extras, int count) {
    auto state = core();
    if (state->sockfd.load() < 0) {
        VXLOG(kLog, "sockfd is closed!");
        return -1;
    }
    unsigned char buffer[kNScreenMaxMessage];
    const int length = nscreen_build_intent(buffer, sizeof buffer, action, data, type, extras, count);
    if (length < 0) return -1;
    return sendBytes(*state, ip, buffer, static_cast<std::size_t>(length));
}

int nscreen_remote_play_video(const char* ip, const char* url, const char* name, int positionMs,
                              int playType) {
    char position[16];
    // The position travels as decimal text, unlike the binary word of nscreen_seek. The longest
    // 32-bit value, with sign and terminator, takes 12 of the 16 bytes.
    std::snprintf(position, sizeof position, "%d", positionMs);
    const NScreenPair extras[] = {
        {"REMOTE_VIDEO_PATH", url ? url : ""},
        {"REMOTE_PLAY_TYPE", playType ? "1" : "0"},
        {"REMOTE_VIDEO_NAME", name ? name : ""},
        {"REMOTE_VIDEO_POSITION", position},
    };
    return nscreen_send_intent(ip, kNScreenPlayVideoAction, nullptr, nullptr, extras, 4);
}

int nscreen_remote_play_music(const char* ip, const NScreenPair* extras, int count) {
    return nscreen_send_intent(ip, kNScreenPlayMusicAction, nullptr, nullptr, extras, count);
}

// Sends the bytes as given, adding no header and taking no sequence number, so the caller supplies
// a complete message.
int nscreen_send_to_device(const char* ip, const unsigned char* bytes, int length) {
    // A negative length would turn into a huge unsigned size in the cast.
    if (length < 0) return -1;
    return sendBytes(*core(), ip, bytes, static_cast<std::size_t>(length));
}

bool nscreen_rebuild_received(const unsigned char* datagram, std::size_t length, const std::string& sender,
                              std::vector<unsigned char>& out) {
    out.clear();
    const std::uint32_t type = length >= 12 ? getU32(datagram + 8) : 0;
    if (type == PEER_MESSAGE_FIND_PEER) {
        const unsigned char* semicolon = nullptr;
        // The text starts at byte 16, after the header and its length word. The guard also keeps
        // length - 16 from wrapping for short datagrams.
        if (length > 16)
            semicolon = static_cast<const unsigned char*>(std::memchr(datagram + 16, ';', length - 16));
        if (!semicolon) {
            VXLOG(kLog, "find-peer answer from %s without ';' dropped", sender.c_str());
            return false;
        }
        // Replaces the text before the first ';' with the sender's address. For the 6-byte text
        // "old;TV" the datagram has 22 bytes, the ';' is at 19 and rest is 3; an 11-character
        // sender gives 12+4+11+3 = 30 bytes.
        const std::size_t rest = length - static_cast<std::size_t>(semicolon - datagram);
        const std::size_t total = kNScreenHeaderSize + 4 + sender.size() + rest;
        if (total > kNScreenMaxMessage) {
            VXLOG(kLog, "find-peer answer from %s too long, dropped", sender.c_str());
            return false;
        }
        out.resize(total);
        std::memcpy(out.data(), datagram, kNScreenHeaderSize);
        // The length word must match the new text: 11+3 = 14 in the example above. The header is
        // copied unchanged, sequence word included.
        putU32(out.data() + 12, static_cast<std::uint32_t>(sender.size() + rest));
        std::memcpy(out.data() + 16, sender.data(), sender.size());
        std::memcpy(out.data() + 16 + sender.size(), semicolon, rest);
        return true;
    }
    if (type == PEER_MESSAGE_WIFI_STATUS || type == PEER_MESSAGE_VERSION) {
        // Here the address goes at the end, after a ';', and no length word inside the message is
        // adjusted. A 40-byte answer from an 11-character sender becomes 52 bytes.
        const std::size_t total = length + 1 + sender.size();
        if (total > kNScreenMaxAddressedAnswer) {
            VXLOG(kLog, "answer 0x%X from %s too long, dropped", type, sender.c_str());
            return false;
        }
        out.assign(datagram, datagram + length);
        out.push_back(';');
        out.insert(out.end(), sender.begin(), sender.end());
        return true;
    }
    out.assign(datagram, datagram + length);
    return true;
}

}  // namespace vexo
