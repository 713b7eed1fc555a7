#pragma once

// Turns BitTorrent tracker answers into peers: the messages 20 to 23 of the tracker links (the announce
// going out when a link comes up, the UDP connect exchange, the peers of the reply), each on the link
// the pool's announce opened for one tracker item.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "p2p/core/EngineLock.h"
#include "p2p/net/dispatch/DataPool.h"

class IMsgHandlerHost;
class CMsgHandle;

// The id a peer from a BitTorrent tracker carries until its handshake arrives.
constexpr char BT_PLACEHOLDER_PEER_ID[] = "-BT0000-000000000001";
// Names the own tracker's items in the pool's tracker list.
constexpr char OWN_TRACKER_URL[] = "vexo-tracker";

class CTrackHandle {
public:
    CTrackHandle(IMsgHandlerHost* pool, CMsgHandle* handle) : m_pool(pool), m_handle(handle) {}

    // A reply of the own tracker (as the tracker agent hands it over, its length field checked).
    void ProcessTrackMsg(const uint8_t* reply, uint32_t length);
    // Asks the own tracker for the task's peers unless a request is outstanding: true when one went out.
    bool RequestOwnPeers(const uint8_t hash[20]);
    bool IsOwnRequestOutstanding(const uint8_t hash[20]);

    // A message of types 20 to 23 on a tracker link.
    void ProcessLinkMsg(const _DATA& message, const uint8_t* bytes, uint32_t total);
    // Opens links to the compact peers (6-byte entries) for the task; the engine's own address, peers the
    // task holds and half entries are skipped. Answers how many links were started.
    int ConnectPeers(const uint8_t hash[20], const uint8_t* compact, uint32_t length);

private:
    void hdTrackerPeers(const _KEY& key, const uint8_t* body, uint32_t length);
    void hdHttpTrackerUp(const _KEY& key);
    void hdUdpTrackerUp(const _KEY& key);
    void hdUdpReply(const _KEY& key, const uint8_t* datagram, uint32_t length);
    void endAnnounce(const _KEY& key, int done);
    void hdGetPeersReply(const uint8_t* reply, uint32_t length);
    // A login reply: the own peer id goes to the configuration when it changed.
    void hdTrackerLogin();
    // A peer behind NAT asks this side to connect (command 0x0312).
    void hdStunNotify(const uint8_t* reply, uint32_t length);

    IMsgHandlerHost* m_pool;
    CMsgHandle* m_handle;
    CEngineLock m_lock;
    std::map<_KEY, uint32_t> m_transactions;
    std::set<std::string> m_ownOutstanding;  // task hashes with a get-peers request out  // UDP tracker
                                             // links: the transaction of the packet in flight
};
