#pragma once
// A recording engine whose member calls follow a script: each record query takes the next step (the last
// one repeats), filling the 184-byte member record when the step answers 0.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/vexo/netmodule/RecordingEngine.h"

namespace memberfake {

struct Member {
    std::string sessionId = "MSESS001";
    std::string cloudSessionId;
    std::string userName = "alice";
    std::string nickName = "小爱";
    std::string email = "alice@example.org";
    std::uint32_t key = 0;
    std::uint32_t level = 3, score = 120, next = 80;
};

struct Step {
    int code = -6;
    std::int8_t status = 0;  // the record's status byte when code is 0
};

class MemberEngine final : public vexo::enginefake::RecordingEngine {
public:
    std::mutex scriptLock;
    Step state{-1};
    Member member;
    int setUserInfoAnswer = 0;
    std::vector<std::vector<std::uint8_t>> secondPasswords;

    // The engine's member state, as every record query answers it until it changes.
    void setState(Step s) {
        std::lock_guard<std::mutex> guard(scriptLock);
        state = s;
    }
    void setMember(Member m) {
        std::lock_guard<std::mutex> guard(scriptLock);
        member = std::move(m);
    }
    // An accepted login request, like a second password, leaves the engine waiting for the server (-6).
    int SetUserInfo(const char* a, const char* b, const char* c, const char* d) override {
        record("SetUserInfo " + s(a) + " " + s(b) + " " + s(c) + " " + s(d));
        if (setUserInfoAnswer == 0) setState({-6});
        return setUserInfoAnswer;
    }
    int GetUserInfo(USERINFO* info) override {
        record("GetUserInfo");
        std::lock_guard<std::mutex> guard(scriptLock);
        if (state.code != 0) return state.code;
        std::memset(info, 0, sizeof *info);
        auto copy = [](void* to, std::size_t size, const std::string& text) {
            std::memcpy(to, text.data(), std::min(size, text.size()));
        };
        copy(info->sessionId, 8, member.sessionId);
        copy(info->cloudSessionId, 8, member.cloudSessionId);
        copy(info->userName, 32, member.userName);
        copy(info->nickName, 32, member.nickName);
        copy(info->email, 52, member.email);
        info->keyWord = member.key;
        info->userLevel = member.level;
        info->score = member.score;
        info->nextLevelPoints = member.next;
        info->loginState = static_cast<std::uint8_t>(state.status);
        info->emailValidated = 1;
        return 0;
    }
    int SetServicePassword(const uint8_t* bytes, uint32_t length) override {
        record("SetServicePassword " + std::to_string(length));
        std::lock_guard<std::mutex> guard(scriptLock);
        secondPasswords.emplace_back(bytes, bytes + length);
        state = {-6};
        return 0;
    }
    int Logout() override {
        record("Logout");
        setState({-4});
        return 0;
    }
    int count(const std::string& prefix) {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

}  // namespace memberfake
