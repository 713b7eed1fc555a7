/*
 * Gives graph nodes their default life cycle: a word of state flags changed under the node lock,
 * and separate atomic flags for end of stream and flushing that can be read without it. Samples
 * travel from a pool through PullSample to the OnReceive of the subclass, whose result decides
 * whether the slot goes back to the pool.
 */
#include "playercore/Core/MediaObject.h"

#include "playercore/Core/MediaSample.h"
#include "playercore/Core/SamplePool.h"

namespace ios_vexo_player {

CMediaObject::CMediaObject(const _GUID& id, IDependency* owner)
    : CDependencyObject(owner), m_state(PLAYER_STATE_CLOSED), m_id(id) {}

CMediaObject::~CMediaObject() = default;

void CMediaObject::ChangeState(int clear, int add) {
    CAutoLock lock(&m_lock);
    // Clearing and adding in one locked step means GetState never sees the moment between. Pausing
    // a node that is loaded, playing and buffering leaves it loaded, paused and buffering.
    m_state = (m_state & ~clear) | add;
}

int CMediaObject::GetState() {
    CAutoLock lock(&m_lock);
    return m_state;
}

int CMediaObject::Load() {
    m_endOfStream.store(0);
    ChangeState(PLAYER_STATE_LOADED | PLAYER_STATE_CLOSED, PLAYER_STATE_LOADED);
    return 0;
}

int CMediaObject::SetBuffering(int on) {
    if (on)
        ChangeState(0, PLAYER_STATE_BUFFERING);
    else
        ChangeState(PLAYER_STATE_BUFFERING, 0);
    return 0;
}

int CMediaObject::Prepare() {
    ChangeState(PLAYER_STATE_BUFFERING | PLAYER_STATE_PREPARED | PLAYER_STATE_PLAYING | PLAYER_STATE_PAUSED,
                PLAYER_STATE_PREPARED);
    return 0;
}

int CMediaObject::Play() {
    ChangeState(PLAYER_STATE_PREPARED | PLAYER_STATE_PLAYING | PLAYER_STATE_PAUSED, PLAYER_STATE_PLAYING);
    return 0;
}

int CMediaObject::Pause() {
    ChangeState(PLAYER_STATE_PREPARED | PLAYER_STATE_PLAYING | PLAYER_STATE_PAUSED, PLAYER_STATE_PAUSED);
    return 0;
}

int CMediaObject::BeginFlush() {
    m_flushing.store(1);
    return 0;
}

int CMediaObject::EndFlush() {
    // Cleared before the flushing flag, so a thread that sees the flush over cannot still read the
    // end reached before it.
    m_endOfStream.store(0);
    m_flushing.store(0);
    return 0;
}

int CMediaObject::Stop() {
    ChangeState(PLAYER_STATE_BUFFERING | PLAYER_STATE_PREPARED | PLAYER_STATE_PLAYING | PLAYER_STATE_PAUSED |
                    PLAYER_STATE_STOPPED,
                PLAYER_STATE_STOPPED);
    return 0;
}

int CMediaObject::Close() {
    CAutoLock lock(&m_lock);
    m_state = PLAYER_STATE_CLOSED;
    return 0;
}

int CMediaObject::EndOfStream() {
    m_endOfStream.store(1);
    return 0;
}

int CMediaObject::PullSample(ISamplePool* pool) {
    if (!pool) return PLAYER_FAILED;
    CMediaSample sample;
    if (pool->GetFilled(&sample) != 0) return PLAYER_NOT_NOW;
    const int result = OnReceive(sample);
    if (result == PLAYER_NOT_NOW) return PLAYER_NOT_NOW;
    // A failed OnReceive releases the sample too; only PLAYER_NOT_NOW skips this.
    pool->Release(sample);
    return result;
}

int CMediaObject::QueryInterface(const _GUID&, void** out) {
    // The default offers no interface yet still returns 0, so callers must test the pointer.
    if (out) *out = nullptr;
    return 0;
}

int CMediaObject::SetClock(IReferenceClock* clock) {
    m_clock.store(clock);
    return 0;
}

int CMediaObject::GetClock(IReferenceClock** out) {
    if (out) *out = m_clock.load();
    return 0;
}

int CMediaObject::OnReceive(CMediaSample&) { return 0; }

}  // namespace ios_vexo_player
