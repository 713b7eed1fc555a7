#pragma once
// Admission and watch of the HTTP server's connections, from accept until their reply is sent.
//
// It counts the connections each client address holds and turns away one that would take more than its share.
// It keeps the last slots for addresses that hold none, so a crowd of addresses cannot hold the server alone:
// a further connection of an address that holds some waits here ("parked", read by no one) until an ordinary
// slot frees; a freed slot goes first to an address that is served nothing. A kept-alive connection idle
// between requests gives its slot up when a parked one needs it. When the waiting room is full and stands
// still (none of it was served for half a second, nor did it just fill, as a burst's does), an address with
// more than its share of it gives way (while the room is served through, as in a burst over many addresses,
// only one that holds more than two places), and to a newcomer that has waited to be accepted the
// longest-waiting gives way (one that has not sent its head and has been quiet first); one whose address is
// served nothing waits half a second at most. So a new client is answered, at worst with 503, within two
// seconds even while every slot is held. A reply's reader is idle only while it acknowledges nothing: it may
// drain what the system queued for it while the server writes nothing. While a request is awaited or read, it
// sees the peer hang up and closes such a connection at once (the serving threads' edge-triggered polling
// misses a hang-up that came with the last bytes), and it closes a head that is not complete by its deadline
// however slowly bytes keep arriving. A body that arrives, or a reply that is read, slower than a minimum
// pace (an average, after a grace) is cut, and so is a request not done within a bound on its whole time: the
// kernel's byte counts of the socket tell the progress.
// Closing a served connection means shutting its socket down: the serving thread then reads the end of stream
// and lets it go, and the descriptor stays the pool's to close; a parked one it closes itself.
//
// Threads: admit(), unpark(), evictParked(), giveWayAtDoor(), yieldIdle() and process() run on the accepting
// thread; the others on the serving threads.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HTTPConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        unsigned connections = 256;
        unsigned perAddress = 32;
        unsigned reservedForNewAddresses = 32;  // slots only an address holding no connection may take
        unsigned parked = 64;                   // connections waiting for a slot
        // With the waiting room full, how long a newcomer may wait to be accepted before a parked connection
        // gives way to it: a burst that is being served meanwhile is not turned away. A room a whole room's
        // worth of which was served within this while is being served through.
        std::chrono::milliseconds doorWait{1000};
        // A full waiting room stands still when none of it was served for this long and it has held someone
        // as long; only then does an address past its share give way. A burst's room is served from sooner.
        std::chrono::milliseconds roomStandsStill{500};
        // Giving way to a newcomer, one without a whole request head that has been quiet this long (also
        // while it waited to be accepted) goes before the longest-waiting.
        std::chrono::milliseconds parkedHeadTime{2000};
        // A parked connection of an address served nothing that has waited this long gives way: it is
        // answered rather than left waiting for a slot.
        std::chrono::milliseconds parkedWait{500};
        std::chrono::milliseconds headTimeout{30000};
        // A reply whose reader has taken nothing for this long is cut (zero: never). The kernel's count of
        // bytes the reader acknowledged tells, so a reader still draining the socket's queue is not idle.
        std::chrono::milliseconds replyIdleTimeout{120000};
        std::chrono::milliseconds hangUpGrace{200};  // a head that arrived with the hang-up is still served
        // The least pace of a body and of a reply, as an average from its start once the grace has passed,
        // and the bound on a whole request from its head to the end of its reply.
        std::uint64_t minimumBytesPerSecond = 4096;
        std::chrono::milliseconds paceGrace{20000};
        std::chrono::milliseconds requestTimeout{std::chrono::hours(12)};
    };

    enum class Admission { Admitted, Parked, AddressAtLimit, ServerBusy };
    struct Handover {
        int fd = -1;
        sockaddr_storage peer{};
        socklen_t peerLength = 0;
    };

    explicit HTTPConnectionWatch(const Limits& limits);
    ~HTTPConnectionWatch();
    HTTPConnectionWatch(const HTTPConnectionWatch&) = delete;
    HTTPConnectionWatch& operator=(const HTTPConnectionWatch&) = delete;

    bool isValid() const { return _epoll >= 0; }
    const Limits& limits() const { return _limits; }
    // Readable when a watched peer hung up: the accepting thread polls it beside the listener.
    int descriptor() const { return _epoll; }
    // No connection can be taken on, not even parked, unless a parked one gives way (giveWayAtDoor()).
    bool isFull() const;
    std::size_t count() const;  // connections served
    std::size_t parkedCount() const;

    // Counts and watches `fd` from `address` (the client's address text) when its address and the server
    // have room, served at once or parked; a connection turned away is left to the caller.
    Admission admit(int fd, const std::string& address, Clock::time_point now);
    // The parked connections that may be served now, in the order they came; they count as served.
    std::vector<Handover> unpark(Clock::time_point now);
    // Takes out a parked connection that must give way now, for the caller to answer and close; -1 when
    // none must. With no room left for another, once the room stands still: one of an address that has more
    // than its share of the waiting room (the room over the addresses in it) and, while a room's worth of it
    // was served within the door's while, more than two places. Besides, one of an address served nothing
    // once it has waited its while. Of those, the address with the most parked connections goes first, then
    // the oldest. One that a slot is free for never gives way: unpark() serves it.
    int evictParked(Clock::time_point now);
    // Whether a connection served lately has yet to send its first head: a burst of clients that connect
    // before they send is arriving, and its requests are on the way.
    bool awaitsFirstHeads(Clock::time_point now) const;
    // With no room left for another, takes out the parked connection that gives way to a newcomer waiting to
    // be accepted, for the caller to answer and close: one that has not sent a whole head and has been quiet
    // too long, else the one that has waited longest; -1 when there is room.
    int giveWayAtDoor(Clock::time_point now);
    // Shuts down as many kept-alive connections idle between requests (the longest idle first, none with
    // bytes of a next request waiting) as the parked connections need slots; their slots are free at once.
    void yieldIdle(Clock::time_point now);
    // The connection is closing; called before its descriptor is closed.
    void forget(int fd);
    // The request head is complete: its deadline no longer concerns it; the body's pace and a hang-up do.
    void headArrived(int fd, Clock::time_point now);
    // The whole request is read: a hang-up is the serving thread's to see from here, and nothing is timed
    // while the reply is made.
    void requestReceived(int fd);
    // The reply is queued: it must be read at the least pace.
    void replyStarted(int fd, Clock::time_point now);
    // The reply is sent and the connection waits for the next head, with a deadline of its own.
    void requestDone(int fd, Clock::time_point now);

    // Reads the hang-ups and closes the connections whose time is up; gives the milliseconds until the
    // next deadline (-1 when none is pending).
    int process(Clock::time_point now);

    // The bytes of `fd` the server has read so far: what the socket received less what waits unread.
    static std::optional<std::uint64_t> bytesTaken(int fd);
    // The last moment a body or reply begun at `start` that has moved `bytes` since keeps the least pace.
    static Clock::time_point paceDeadline(const Limits& limits, Clock::time_point start, std::uint64_t bytes);

private:
    enum class Phase { Head, Body, Handling, Reply };
    struct Watched {
        std::string address;
        sockaddr_storage peer{};
        socklen_t peerLength = 0;
        Phase phase = Phase::Head;
        bool hungUp = false;
        bool shutDown = false;
        bool parked = false;
        Clock::time_point since;
        Clock::time_point deadline;
        // The body or reply: when it began, the socket's byte count then, and when the request must be done.
        Clock::time_point phaseStart;
        std::uint64_t phaseBytes = 0;
        Clock::time_point requestDeadline = Clock::time_point::max();
        // The reply: the reader's acknowledged count when last looked at, and when it last grew.
        std::uint64_t replyBytes = 0;
        Clock::time_point replyProgress;
        // Served a request and waiting for the next head since `idleSince`: may give its slot up.
        bool keptAlive = false;
        Clock::time_point idleSince;
        bool yielded = false;  // shut down to give its slot up
        bool awaitsRequest() const { return phase == Phase::Head || phase == Phase::Body; }
        bool paced() const { return phase == Phase::Body || phase == Phase::Reply; }
        bool timed() const { return awaitsRequest() || phase == Phase::Reply || shutDown; }
    };
    bool isSame(int fd, const Watched& watched) const;
    void release(std::map<int, Watched>::iterator it);
    void arm(int fd);
    unsigned ceiling(bool newcomer) const;
    bool hasRoom(unsigned holds) const;
    unsigned servedOf(const std::string& address) const;
    bool servedThrough(Clock::time_point now) const;
    void startPhase(int fd, Watched& watched, Phase phase, Clock::time_point now);
    Clock::time_point paceDue(int fd, Watched& watched, Clock::time_point now) const;
    std::chrono::milliseconds replyLook() const;  // how often a reply's progress is looked at

    const Limits _limits;
    int _epoll = -1;
    mutable std::mutex _mutex;
    std::map<int, Watched> _watched;
    std::size_t _served = 0;
    std::size_t _yielding = 0;  // served connections shut down to give their slot up, not yet let go
    std::deque<int> _parked;
    std::deque<Clock::time_point> _unparkedAt;       // when the last room's worth of parked ones were served
    Clock::time_point _occupiedSince;                // when the waiting room last took one while empty
    std::map<std::string, unsigned> _perAddress;     // connections of each address, parked or served
    std::map<std::string, unsigned> _servedAddress;  // served connections of each address
};

}  // namespace platform
