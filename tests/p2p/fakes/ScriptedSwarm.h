#pragma once

// Scripted peers for the engine core's tests and benchmarks. Each peer holds the real content and answers
// the block requests that the task manager builds for it, after a scripted delay on the engine's virtual
// tick, and as scripted may lose an answer, send it twice or flip a byte in it. The swarm plays the piece
// driver: it asks for requests only while the task runs, the peer is ready and the task is incomplete,
// at most as many as the peer has free slots, and stops at the first refusal; it hands answers back
// through CTaskMgr::RecvPiece and runs the time-out sweep every 3 s.

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "p2p/core/Peer.h"

class CTaskMgr;

struct PeerScript {
    uint32_t delayMs = 40;   // time to answer a request
    uint32_t jitterMs = 0;   // plus up to this much, drawn per answer
    double lossRate = 0;     // share of answers never sent
    double duplicateRate = 0;
    double corruptRate = 0;  // share of answers with one byte changed
    bool server = false;     // an own-protocol server peer (four blocks per request over TCP)
    std::vector<uint32_t> pieces;  // pieces the peer holds; empty: every piece
};

struct SwarmStats {
    uint64_t requests = 0;
    uint64_t answers = 0;
    uint64_t lost = 0;
    uint64_t duplicates = 0;
    uint64_t corrupted = 0;
    uint64_t completed = 0;  // answers that completed a verified piece
    uint64_t ignored = 0;    // answers the task did not take (unmatched, duplicate, failed check)
    uint64_t writeFailures = 0;
    uint64_t capRefusals = 0;
};

class ScriptedSwarm {
public:
    // clock: the tick the engine settings read (the swarm moves it forward).
    ScriptedSwarm(CTaskMgr* manager, const uint8_t hash[20], const std::vector<uint8_t>* content,
                  std::atomic<uint32_t>* clock, uint32_t randomSeed = 1);

    // Adds a peer; it is filed with the task once the task can take it (AttachPeers).
    size_t AddPeer(const PeerScript& script);
    // Files every peer with the task (again): after a restart the new manager learns them anew. Answers
    // the number filed.
    int AttachPeers();
    // Drops every answer in flight, as when the links go down.
    void DropInFlight();
    void SetManager(CTaskMgr* manager) { m_manager = manager; }

    // Moves the clock one step of stepMs: delivers the answers that fell due, asks for new requests, and
    // runs the sweep when 3 s passed since the last one.
    void Step(uint32_t stepMs = 10);
    // Steps until done() holds or maxMs of virtual time passed; answers whether done() held.
    template <class Done>
    bool RunUntil(Done done, uint64_t maxMs, uint32_t stepMs = 10) {
        for (uint64_t spent = 0; spent <= maxMs; spent += stepMs) {
            if (done()) return true;
            Step(stepMs);
        }
        return done();
    }

    const SwarmStats& Stats() const { return m_stats; }
    PeerKey KeyOf(size_t peer) const { return m_peers[peer].key; }

private:
    struct Peer {
        PeerScript script;
        PeerKey key;
    };
    struct Answer {
        uint32_t due;
        size_t peer;
        uint32_t index;
        uint32_t begin;
        std::vector<uint8_t> data;
    };
    void drive();
    void deliver();
    bool chance(double rate);

    CTaskMgr* m_manager;
    uint8_t m_hash[20];
    const std::vector<uint8_t>* m_content;
    std::atomic<uint32_t>* m_clock;
    std::mt19937 m_random;
    std::vector<Peer> m_peers;
    std::vector<Answer> m_inFlight;
    uint32_t m_lastSweep;
    SwarmStats m_stats;
};
