#pragma once
// The member account object as far as downloads read it: whether a member is signed in. The account's
// sign-in sets the flag; until it exists nobody is signed in.
#include <atomic>
#include <memory>

namespace vexo {

class VXIPUser {
public:
    static std::shared_ptr<VXIPUser> sharedVXIPUser();
    bool bLoginSuccess() const { return _loggedIn.load(); }
    void setLoginSuccess(bool loggedIn) { _loggedIn.store(loggedIn); }

private:
    std::atomic<bool> _loggedIn{false};
};

}  // namespace vexo
