/*
 * Plays scripted peers against a task manager on a virtual clock. Each Step moves the shared tick,
 * hands over the answers that fell due, sweeps time-outs if it is time, and then turns the
 * manager's new block requests into later answers. Between steps these wait in m_inFlight, each
 * with its peer's index and its own copy of the bytes. Peers must be added and then filed through
 * AttachPeers before they are asked for anything. One seeded generator draws the faults and the
 * jitter, so the order of draws decides what a run does.
 */
#include "tests/p2p/fakes/ScriptedSwarm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "p2p/core/TaskMgr.h"

namespace {

uint32_t readBE32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would
    // overflow.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

constexpr uint32_t kSweepMs = 3000;

}  // namespace

ScriptedSwarm::ScriptedSwarm(CTaskMgr* manager, const uint8_t hash[20], const std::vector<uint8_t>* content,
                             std::atomic<uint32_t>* clock, uint32_t randomSeed)
    : m_manager(manager), m_content(content), m_clock(clock), m_random(randomSeed), m_lastSweep(clock->load()) {
    memcpy(m_hash, hash, 20);
}

size_t ScriptedSwarm::AddPeer(const PeerScript& script) {
    Peer peer;
    peer.script = script;
    auto n = static_cast<uint32_t>(m_peers.size());
    peer.key = PeerKey{0x0100007Fu + (n << 24), static_cast<uint16_t>(6000 + n), n + 1};
    m_peers.push_back(peer);
    return m_peers.size() - 1;
}

int ScriptedSwarm::AttachPeers() {
    int bytes = m_manager->GetBitFieldLength(m_hash);
    if (bytes <= 0) return 0;
    int filed = 0;
    for (size_t n = 0; n < m_peers.size(); ++n) {
        const Peer& peer = m_peers[n];
        // Server ids have "000" after the prefix; others carry a client number there.
        char id[32];
        // The id is exactly 20 characters, 4 + 4 + 12 digits: ordinary peer 3 becomes
        // VEXO0021000000000003.
        snprintf(id, sizeof(id), "VEXO%s%012u", peer.script.server ? "0000" : "0021",
                 static_cast<unsigned>(n % 1000000));
        if (m_manager->AddPeer(m_hash, peer.key, peer.key.address, peer.key.port, true, 0, PEER_LINK_TCP,
                               reinterpret_cast<const uint8_t*>(id)) != 0) {
            continue;
        }
        std::vector<uint8_t> bits(static_cast<size_t>(bytes), 0);
        uint32_t count = m_manager->GetPieceCount(m_hash);
        if (peer.script.pieces.empty()) {
            // The highest bit stands for the lowest piece: piece 10 sets 0x20 in byte 1.
            for (uint32_t i = 0; i < count; ++i) bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
        } else {
            for (uint32_t i : peer.script.pieces) {
                if (i < count) bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
            }
        }
        m_manager->SetPeerBitField(m_hash, peer.key, bits.data(), static_cast<uint32_t>(bits.size()));
        // Ready comes after the bit field, because drive() asks for requests as soon as a peer is
        // ready.
        m_manager->SetPeerStatus(m_hash, peer.key, PEER_READY);
        ++filed;
    }
    return filed;
}

void ScriptedSwarm::DropInFlight() { m_inFlight.clear(); }

bool ScriptedSwarm::chance(double rate) {
    // A rate of zero takes no draw, so a fault that is switched off leaves the random sequence of
    // the others unchanged.
    if (rate <= 0) return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < rate;
}

void ScriptedSwarm::Step(uint32_t stepMs) {
    m_clock->fetch_add(stepMs);
    // Delivery comes before the sweep, so an answer due in this step arrives before its request
    // can be timed out, and before drive(), so that slots it frees can be filled again at once.
    deliver();
    // The signed difference stays right when the 32-bit tick wraps past zero.
    if (static_cast<int32_t>(m_clock->load() - m_lastSweep) >= static_cast<int32_t>(kSweepMs)) {
        m_lastSweep = m_clock->load();
        m_manager->CheckPieceTimeouts();
    }
    drive();
}

void ScriptedSwarm::drive() {
    if (m_manager->GetTaskStatus(m_hash) != 1 || m_manager->IsTaskComplete(m_hash)) return;
    uint32_t pieceLength = m_manager->GetPieceSize(m_hash);
    if (pieceLength == 0) return;
    for (size_t n = 0; n < m_peers.size(); ++n) {
        const Peer& peer = m_peers[n];
        if (m_manager->GetPeerStatus(m_hash, peer.key) != PEER_READY) continue;
        for (int slots = m_manager->GetFreeRequestSlots(m_hash, peer.key); slots > 0; --slots) {
            uint8_t message[17];
            int result = m_manager->GetPeerRequest(m_hash, peer.key, message);
            if (result == -2) ++m_stats.capRefusals;
            // Any refusal ends this peer's turn only; the next peer is still asked.
            if (result != 0) break;
            ++m_stats.requests;
            // A request is a 4-byte length, a 1-byte type and three big-endian numbers, hence the
            // offsets 5, 9 and 13.
            uint32_t index = readBE32(message + 5), begin = readBE32(message + 9), length = readBE32(message + 13);
            if (chance(peer.script.lossRate)) {
                ++m_stats.lost;
                continue;
            }
            uint64_t at = static_cast<uint64_t>(index) * pieceLength + begin;
            if (at >= m_content->size()) continue;
            // The last block may be short: with 100000 bytes in pieces of 65536, index 1 and begin
            // 32768 give at = 98304, so 16384 is cut to 1696.
            length = static_cast<uint32_t>(std::min<uint64_t>(length, m_content->size() - at));
            Answer answer;
            uint32_t jitter = peer.script.jitterMs
                                  ? std::uniform_int_distribution<uint32_t>(0, peer.script.jitterMs)(m_random)
                                  : 0;
            answer.due = m_clock->load() + peer.script.delayMs + jitter;
            answer.peer = n;
            answer.index = index;
            answer.begin = begin;
            answer.data.assign(m_content->begin() + static_cast<std::ptrdiff_t>(at),
                               m_content->begin() + static_cast<std::ptrdiff_t>(at + length));
            if (chance(peer.script.corruptRate)) {
                ++m_stats.corrupted;
                // The length stays right and only the content is wrong, so it takes a check of the
                // data to notice. A duplicate drawn below carries the same damage.
                answer.data[answer.data.size() / 2] ^= 0x5A;
            }
            bool twice = chance(peer.script.duplicateRate);
            m_inFlight.push_back(answer);
            if (twice) {
                ++m_stats.duplicates;
                // One tick later, so the sort in deliver() puts the copy behind the original even
                // when both fall due in one step.
                answer.due += 1;
                m_inFlight.push_back(std::move(answer));
            }
        }
    }
}

void ScriptedSwarm::deliver() {
    uint32_t now = m_clock->load();
    std::vector<Answer> due;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (static_cast<int32_t>(now - it->due) >= 0) {
            due.push_back(std::move(*it));
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
    // A long step can make many answers due at once; they go out by due time, and equal times keep
    // the order of the requests.
    std::stable_sort(due.begin(), due.end(), [](const Answer& a, const Answer& b) {
        return static_cast<int32_t>(a.due - b.due) < 0;
    });
    for (Answer& answer : due) {
        const PeerKey& key = m_peers[answer.peer].key;
        auto length = static_cast<uint32_t>(answer.data.size());
        ++m_stats.answers;
        // The bytes count as received whether or not RecvPiece then takes the block.
        m_manager->AddDownloaded(m_hash, key, static_cast<int32_t>(length));
        int result = m_manager->RecvPiece(m_hash, key, answer.data.data(), length, 0, answer.index, answer.begin);
        if (result == 1) {
            ++m_stats.completed;
        } else if (result == 0) {
            ++m_stats.ignored;
        } else {
            // The piece handler pauses a task whose data file refused a write.
            ++m_stats.writeFailures;
            m_manager->SetTaskStatus(m_hash, 2);
        }
    }
}
