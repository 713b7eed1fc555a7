#include "vexo/member/VXIPViewController.h"

#include <map>
#include <mutex>

#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXIPUser.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;

// Digests of accounts signed in without remember-password, for this process only.
struct InMemoryDigests {
    std::mutex lock;
    std::map<std::string, std::string> byAccount;
};
std::shared_ptr<InMemoryDigests> digests() { return platform::Singletons::get<InMemoryDigests>(); }
}  // namespace

void VXIPViewController::rememberInMemory(const std::string& account, const std::string& digest) {
    auto d = digests();
    std::lock_guard<std::mutex> guard(d->lock);
    d->byAccount[account] = digest;
}

void VXIPViewController::forgetInMemory(const std::string& account) {
    auto d = digests();
    std::lock_guard<std::mutex> guard(d->lock);
    d->byAccount.erase(account);
}

std::optional<std::string> VXIPViewController::digestInMemory(const std::string& account) {
    auto d = digests();
    std::lock_guard<std::mutex> guard(d->lock);
    auto found = d->byAccount.find(account);
    if (found == d->byAccount.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<VXIPUser> VXIPViewController::shareVIPUser() { return VXIPUser::sharedVXIPUser(); }

void VXIPViewController::clearCloudStorage() { CloudStorageSession::shareInstance()->clear(); }

void VXIPViewController::loginVIP() {
    auto state = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(
        VXIPLoginViewController::kCheckBoxStateKey);
    if (!state || !(*state)["isAutoLogin"].boolValue()) return;
    loginWithStored(false);
}

void VXIPViewController::auToLoginVIP() { loginWithStored(true); }

void VXIPViewController::loginWithStored(bool afterOffLine) {
    if (VXIPUser::sharedVXIPUser()->chStatus() == 0) return;
    std::string account, digest;
    if (auto stored = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(
            VXIPLoginViewController::kUserDefaultKey)) {
        account = (*stored)["Account"].stringValue();
        digest = (*stored)["Password"].stringValue();
    }
    // A stored digest of another form counts as none; an account signed in without remembering its
    // password keeps its digest in memory.
    if (!VXIPPassword::isDigest(digest)) digest = digestInMemory(account).value_or("");
    if (account.empty() || digest.empty()) {
        VXLOG(kLog, "WHY account or encryptPassword is NULL? \n");
        return;
    }
    auto screen = VXIPLoginViewController::create();
    screen->setIsAutoLoginAfterOffLine(afterOffLine);
    screen->loginWithAccount(account, digest);
}

void VXIPViewController::logoutVIP() { VXIPLoginViewController::logoutVIP(); }

}  // namespace vexo
