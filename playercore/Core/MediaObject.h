#pragma once
// A node of the media graph: its life-cycle operations keep the state flags; subclasses call these
// defaults from their overrides.
#include <atomic>
#include <vector>

#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/Guid.h"
#include "playercore/Core/Lock.h"

namespace ios_vexo_player {

class IReferenceClock;
class ISamplePool;
struct CMediaSample;

enum {
    NODE_SOURCE = 0,
    NODE_FILTER = 1,
    NODE_SINK = 2,
};

class CMediaObject : public CDependencyObject {
public:
    CMediaObject(const _GUID& id, IDependency* owner);
    ~CMediaObject() override;

    virtual int Load();
    virtual int SetBuffering(int on);
    virtual int Prepare();
    virtual int Play();
    virtual int Pause();
    virtual int BeginFlush();
    virtual int EndFlush();
    virtual int Stop();
    virtual int Close();
    virtual int EndOfStream();
    // Moves the pool's oldest filled sample through OnReceive; -9 when the pool is empty or OnReceive
    // asks to keep the sample queued.
    virtual int PullSample(ISamplePool* pool);
    // How nodes find each other's pools: `requester` is the asking node's identifier.
    virtual int QueryInterface(const _GUID& requester, void** out);
    virtual int SetClock(IReferenceClock* clock);
    virtual int GetClock(IReferenceClock** out);
    virtual int OnReceive(CMediaSample& sample);

    int GetState();
    int Kind() const { return m_kind; }
    const _GUID& Id() const { return m_id; }
    bool IsEndOfStream() const { return m_endOfStream.load() != 0; }
    bool IsFlushing() const { return m_flushing.load() != 0; }

    std::vector<CMediaObject*>& Upstream() { return m_upstream; }
    std::vector<CMediaObject*>& Downstream() { return m_downstream; }

protected:
    // Replaces the state flags `clear` with `add`, under the node lock.
    void ChangeState(int clear, int add);
    IReferenceClock* Clock() const { return m_clock.load(); }
    // Sets the end-of-stream flag; true only for the call that set it, so of callers racing to report
    // the end exactly one does.
    bool MarkEndOfStream() { return m_endOfStream.exchange(1) == 0; }
    // Forgets a reached end of stream (the input was repositioned outside a flush).
    void ClearEndOfStream() { m_endOfStream.store(0); }

    int m_kind = NODE_FILTER;

private:
    int m_state;
    CLock m_lock;
    std::atomic<int> m_endOfStream{0};
    std::atomic<int> m_flushing{0};
    _GUID m_id;
    std::vector<CMediaObject*> m_upstream;
    std::vector<CMediaObject*> m_downstream;
    std::atomic<IReferenceClock*> m_clock{nullptr};
};

class CSource : public CMediaObject {
public:
    CSource(const _GUID& id, IDependency* owner) : CMediaObject(id, owner) { m_kind = NODE_SOURCE; }
};

class CSink : public CMediaObject {
public:
    CSink(const _GUID& id, IDependency* owner) : CMediaObject(id, owner) { m_kind = NODE_SINK; }
};

}  // namespace ios_vexo_player
