/*
 * Lets a test watch and steer a node graph without real media. The test fills in a StubSetup and
 * registers the stubs, after which the factory builds them in place of real nodes. Each operation
 * the stubs override goes through Step, which logs it, may wait at the gate, may return the chosen
 * failure and otherwise runs the base class's own handling. Meanwhile the test waits on the log or
 * the gate to know how far the graph has come. Creators and nodes keep only a raw pointer to the
 * setup, so it must outlive them.
 */
#pragma once
// Stand-in graph nodes for the player core's tests: they keep the default state handling, record each
// operation (with the thread it ran on) in a shared log, can fail a chosen operation and can hold the
// graph thread inside an operation until the test releases it.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "playercore/Core/MediaObject.h"
#include "playercore/Core/NodeFactory.h"
#include "playercore/Core/PlayerInterfaces.h"

namespace playercore_test {

using namespace ios_vexo_player;

inline std::string CurrentThreadName() {
    // Sixteen bytes hold a Linux thread name with its terminator. The zeroed buffer yields an
    // empty name if the call writes nothing.
    char name[16] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// A thread-safe list of lines that tests can wait on.
class Log {
public:
    void Add(const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        // Notifies after the lock is dropped, so that a woken waiter does not run straight into a
        // mutex that is still held.
        m_changed.notify_all();
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so a test can walk the lines while nodes go on adding to the log.
        return m_lines;
    }
    // Compares whole lines. Step logs the thread as well, so "vdec.Play" alone matches nothing;
    // the line to look for is "vdec.Play on " followed by the thread's name.
    int CountOf(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& l : m_lines) n += (l == line);
        return n;
    }
    // Waits (monotonic clock, at most five seconds) until `line` has appeared `times` times.
    bool WaitFor(const std::string& line, int times = 1) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts afresh over the whole log on each wake-up, so lines logged before the call count
        // too. To wait for a second Play, pass 2 or call Clear first. Returns false if the time
        // runs out.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            int n = 0;
            for (const auto& l : m_lines) n += (l == line);
            return n >= times;
        });
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Holds a thread inside an operation until released.
class Gate {
public:
    // Call this before the operation can reach the gate, because an unarmed gate lets threads
    // straight through. Clearing m_entered keeps an earlier visit from satisfying the next
    // WaitEntered.
    void Arm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_entered = false;
    }
    void PassOrWait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_armed) return;
        m_entered = true;
        // The test in WaitEntered and the held thread here sleep on the same condition variable,
        // each with its own predicate, so both sides use notify_all.
        m_changed.notify_all();
        // The wait gives up the mutex, which lets Release get in. After five seconds the thread
        // goes on even if the gate is still armed, so a forgotten Release slows a test down but
        // does not hang it.
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return !m_armed; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_entered stays set after Release, so a test that asks late still learns that the thread
        // arrived.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_entered; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_armed = false;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_entered = false;
};

// What the stub nodes share with a test.
struct StubSetup {
    Log log;
    Gate gate;
    // Step reads this and the fields below without a lock, on whichever thread runs the operation,
    // so set them while no operation is under way. Naming an operation here is not enough to hold
    // it: the gate must be armed as well.
    std::string gatedOperation;  // "Name.Operation" held at the gate
    std::function<void()> afterGate;  // run on the held thread once the gate lets it pass
    std::string failingOperation;  // "Name.Operation" that returns `failure`
    int failure = -1;
};

template <class Base>
class StubNode : public Base {
public:
    StubNode(const std::string& name, const _GUID& id, IDependency* owner, StubSetup* setup)
        : Base(id, owner), m_name(name), m_setup(setup) {}

    int Load() override { return Step("Load", [this] { return Base::Load(); }); }
    int SetBuffering(int on) override {
        // The argument is part of the operation's name, so a test can hold or fail switching
        // buffering on without touching switching it off.
        return Step(on ? "SetBuffering1" : "SetBuffering0", [&] { return Base::SetBuffering(on); });
    }
    int Prepare() override { return Step("Prepare", [this] { return Base::Prepare(); }); }
    int Play() override { return Step("Play", [this] { return Base::Play(); }); }
    int Pause() override { return Step("Pause", [this] { return Base::Pause(); }); }
    int BeginFlush() override { return Step("BeginFlush", [this] { return Base::BeginFlush(); }); }
    int EndFlush() override { return Step("EndFlush", [this] { return Base::EndFlush(); }); }
    int Stop() override { return Step("Stop", [this] { return Base::Stop(); }); }
    int Close() override { return Step("Close", [this] { return Base::Close(); }); }

    const std::string& Name() const { return m_name; }

private:
    // The order matters. The log line comes before the gate, so seeing it does not prove that the
    // thread is already held; use WaitEntered for that. The failure comes before `base`, so a
    // failing operation leaves the base class's state untouched.
    int Step(const std::string& operation, const std::function<int()>& base) {
        const std::string key = m_name + "." + operation;
        // Without a setup the node behaves just like its base class.
        if (m_setup) {
            m_setup->log.Add(key + " on " + CurrentThreadName());
            if (m_setup->gatedOperation == key) {
                m_setup->gate.PassOrWait();
                // Runs whenever the operation matches, even if the gate was not armed and nothing
                // waited.
                if (m_setup->afterGate) m_setup->afterGate();
            }
            if (m_setup->failingOperation == key) return m_setup->failure;
        }
        return base();
    }

    std::string m_name;
    StubSetup* m_setup;
};

// A demuxer stand-in that answers the facade's parameter queries from fixed facts.
class StubDemuxer : public StubNode<CSource>, public IFFmpegDemuxer {
public:
    StubDemuxer(const _GUID& id, IDependency* owner, StubSetup* setup)
        : StubNode<CSource>("demuxer", id, owner, setup) {}

    // A test sets these switches to shape the media. With hasAudio false, for example,
    // GetAudioChannels and SelectAudioTrack return -1, as they would for a file with no sound.
    bool hasAudio = true;
    bool hasVideo = true;
    bool open = true;
    std::string url;
    double startPosition = 0;
    int remote = 0;
    int starvedFlag = 0;

    int SetSource(const char* u, double start, int r) override {
        // A null or empty URL is refused before anything is stored, so the previous source stays
        // as it was.
        if (!u || !*u) return -1;
        url = u;
        startPosition = start;
        remote = r;
        return 0;
    }
    int SetParameter(int id, int value) override {
        // Only parameter 0 is kept for the test to look at; the others are accepted and dropped.
        if (id == 0) starvedFlag = value;
        return 0;
    }
    int SetStartPosition(double seconds) override {
        startPosition = seconds;
        return 0;
    }
    int GetDuration(double* out) override { return Put(out, 125.5); }
    int GetStartTime(double* out) override { return Put(out, 0.0); }
    int GetBitrate(int* out) override { return Put(out, 800000); }
    int GetFormatName(char* out) override {
        if (!open) return -1;
        // The caller's buffer must hold at least 9 bytes: eight letters and the terminator.
        std::strcpy(out, "matroska");
        return 0;
    }
    int GetAudioChannels(int* out) override { return Audio(out, 2); }
    int GetAudioTrackCount(int* out) override { return Audio(out, 3); }
    int GetAudioSampleFormat(int* out) override { return Put(out, 1); }
    // One tick lasts one sample at the 44100 Hz reported below, so a timestamp of 88200 means two
    // seconds.
    int GetAudioTimeBase(double* out) override { return Audio(out, 1.0 / 44100); }
    int GetVideoTimeBase(double* out) override { return Video(out, 1.0 / 25); }
    int GetCurrentAudioTrack(int* out) override { return Audio(out, 1); }
    int SelectAudioTrack(int) override { return hasAudio ? 0 : -1; }
    int GetAudioSampleRate(double* out) override { return Audio(out, 44100.0); }
    int GetAudioCodecId(int* out) override { return Audio(out, 86018); }
    int GetVideoCodecId(int* out) override { return Video(out, 27); }
    int GetVideoFrameRate(int* out) override { return Video(out, 25); }
    int LockReading() override { return 0; }
    int RefillAudioFrom(int64_t) override { return 0; }
    int UnlockReading() override { return 0; }
    int GetVideoSize(int* w, int* h) override {
        if (!hasVideo) return -1;
        *w = 1280;
        *h = 720;
        return 0;
    }

private:
    // T comes from the caller's pointer and V from the literal, hence the cast. A null pointer
    // gives -1 and nothing is written.
    template <class T, class V>
    static int Put(T* out, V value) {
        if (!out) return -1;
        *out = static_cast<T>(value);
        return 0;
    }
    template <class T, class V>
    int Audio(T* out, V value) {
        // The track is checked first, so the caller's variable keeps its old value when there is
        // no audio.
        return hasAudio ? Put(out, value) : -1;
    }
    template <class T, class V>
    int Video(T* out, V value) {
        return hasVideo ? Put(out, value) : -1;
    }
};

// Registers the five stand-ins with the node factory; they report to `setup`.
inline void RegisterStubNodes(StubSetup* setup) {
    // The lambda copies the pointer and not the setup, so what a test changes in the setup after
    // registering still reaches the nodes.
    CNodeFactory::Register(CLSID_FFmpegDemuxer, [setup](const _GUID& id, IDependency* owner) -> CMediaObject* {
        return new StubDemuxer(id, owner, setup);
    });
    CNodeFactory::Register(CLSID_FFmpegVideoDecoder, [setup](const _GUID& id, IDependency* owner) -> CMediaObject* {
        return new StubNode<CMediaObject>("vdec", id, owner, setup);
    });
    CNodeFactory::Register(CLSID_FFmpegAudioDecoder, [setup](const _GUID& id, IDependency* owner) -> CMediaObject* {
        return new StubNode<CMediaObject>("adec", id, owner, setup);
    });
    CNodeFactory::Register(CLSID_VideoRenderer, [setup](const _GUID& id, IDependency* owner) -> CMediaObject* {
        // The base class follows the node's place in the graph: CSource for the demuxer,
        // CMediaObject for the decoders and CSink for the renderers. The string is the prefix used
        // in log lines and in gated or failing operation names, as in "vrend.Pause".
        return new StubNode<CSink>("vrend", id, owner, setup);
    });
    CNodeFactory::Register(CLSID_AudioRenderer, [setup](const _GUID& id, IDependency* owner) -> CMediaObject* {
        return new StubNode<CSink>("arend", id, owner, setup);
    });
}

}  // namespace playercore_test
