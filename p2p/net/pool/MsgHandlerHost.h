#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "p2p/net/dispatch/DataPool.h"
#include "p2p/net/thread/Fragment.h"

// What the message handlers (peer and tracker links, HTTP agent results) ask of the message pool that owns
// them: the link registry, the byte windows, the rate limits, the trackers and task control. The pool
// implements it; the handlers never see the pool itself.
class IMsgHandlerHost {
public:
    virtual ~IMsgHandlerHost() = default;

    // The link registry.
    virtual int InsertKeyHash(const _KEY& key, const uint8_t hash[20]) = 0;
    virtual void DelKey(const _KEY& key) = 0;
    virtual bool IsKeyExist(const _KEY& key) = 0;
    // Copies the task of a registered key; false (nothing created) for an unknown key.
    virtual bool GetHashByKey(const _KEY& key, uint8_t out[20]) = 0;
    virtual std::vector<_KEY> KeysOfTask(const uint8_t hash[20]) = 0;
    // Hands one message of a BitTorrent tracker link to the tracker handler.
    virtual void RouteTrackerLinkMsg(const _DATA& message, const uint8_t* bytes, uint32_t total) = 0;

    // Byte windows (expired samples come back negated).
    virtual void AddDownloaded(int32_t bytes) = 0;
    virtual void AddUploaded(int32_t bytes) = 0;
    virtual void AddAccDownloaded(int32_t bytes) = 0;

    // Rate limits.
    virtual int IsDownloadLimited(const uint8_t hash[20]) = 0;
    virtual int IsUploadLimited(const uint8_t hash[20]) = 0;
    virtual bool IsAutoDownloadLimit() = 0;
    virtual bool IsAutoUploadLimit() = 0;
    // The speed-limit level -2 holds while an acceleration range is fetched.
    virtual void HoldSpeedLimitForRange() = 0;
    virtual void RestoreSpeedLimitAfterRange() = 0;

    // Time-outs and retries.
    virtual void AddTimeoutCredit() = 0;
    virtual void AddTimeoutReq(const _KEY& key, uint32_t flag) = 0;
    virtual void AddKeyTime(const _KEY& key) = 0;

    // Trackers.
    virtual void ActiveAllTrack() = 0;
    virtual void ActiveOneTrack(const uint8_t hash[20]) = 0;
    virtual bool SetTrackDone(const uint8_t hash[20], const std::string& url, int type) = 0;
    virtual bool GetTrackUrl(const _KEY& key, std::string* out) = 0;
    virtual void NoteTrackerAnswer(const _KEY& key) = 0;
    // A tracker link that ended or failed to connect before its announce was answered.
    virtual void NoteTrackerLinkFailure(const _KEY& key, const char* reason) = 0;

    // Tasks and their peers.
    virtual void ShareTask(const uint8_t hash[20]) = 0;
    virtual void DelOneTask(const uint8_t hash[20]) = 0;
    virtual void EnableTaskAcc(const uint8_t hash[20], bool on) = 0;
    virtual bool IsTaskAccEnabled(const uint8_t hash[20]) = 0;
    // The task's acceleration server link came up or went down.
    virtual void OnAccServerLink(const uint8_t hash[20], bool up) = 0;
    virtual int OpenPeer(const uint8_t hash[20], const uint8_t id[20], uint32_t address, uint16_t port, int udpFlag,
                         int peerType, int accFlag) = 0;
    virtual int CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                             int udpFlag, int peerType, int accFlag) = 0;
};
