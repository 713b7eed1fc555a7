/*
 * Runs three kinds of microblog job, each in a provider slot of its own, and records what the
 * follow and the profile fetch bring back. A start goes through freshProvider, which retires the
 * slot's old provider and installs a new one with this manager as its delegate. Reports return
 * through the delegate methods, which tell the jobs apart by comparing the provider's address with
 * the slots and then empty the matching slot.
 */
#include "browser/microblog/DataProviderManager.h"

#include "browser/microblog/MicroblogSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"

namespace microblog {

namespace {

// Error code of a follow that already exists.
constexpr std::int32_t kAlreadyFollowing = 20506;

}  // namespace

// The instance has to be owned by a shared_ptr, because freshProvider calls shared_from_this().
std::shared_ptr<DataProviderManager> DataProviderManager::sharedInstance() {
    return platform::Singletons::get<DataProviderManager>(
        [] { return std::make_shared<DataProviderManager>(); });
}

// The delegate is cleared first, so that a retired provider no longer reports here. The move then
// leaves the slot null, which no later report can match.
void DataProviderManager::drop(std::shared_ptr<DataProvider>& slot) {
    if (!slot) return;
    slot->setDelegate({});
    // The provider may be the one reporting right now: it is released (cancelling what it still runs)
    // once its report has returned.
    auto provider = std::move(slot);
    // The task does nothing; its captured copy is what keeps the provider alive until the main
    // loop has finished with it.
    platform::RunLoop::main().post([provider] {});
}

// Returns a copy of the pointer, so the provider outlives the caller's call on it even if the slot
// is emptied meanwhile.
std::shared_ptr<DataProvider> DataProviderManager::freshProvider(std::shared_ptr<DataProvider>& slot) {
    drop(slot);
    slot = DataProvider::create();
    slot->setDelegate(std::static_pointer_cast<DataProviderDelegate>(shared_from_this()));
    return slot;
}

void DataProviderManager::followOfficialTwitterAccount() {
    freshProvider(_providerFollowOfficialTwitterAccount)
        ->weiboFriendshipsCreate(MicroblogSettings::officialAccountId());
}

void DataProviderManager::getAuthorizedUserInfo() {
    freshProvider(_providerGetAuthorizedUserInfo)->weiboUserBasicInfo();
}

// The report methods do not look at this slot, so the outcome of a post is ignored.
void DataProviderManager::quitelyPostMsg() {
    const std::string text =
        platform::Bundle::mainBundle()->localizedStringForKey("recommand to use OruBrowser");
    freshProvider(_providerQuitelyPostMsg)->weiboPublish(0, text, nullptr, std::nullopt);
}

void DataProviderManager::dataProviderDidReceiveResponse(DataProvider& provider,
                                                         const std::shared_ptr<WeiboResponse>& response) {
    if (&provider != _providerFollowOfficialTwitterAccount.get()) return;
    // An unsuccessful answer with code 20506 counts too: the account is followed either way.
    if (response && (response->isSuccessed || response->errorCode == kAlreadyFollowing)) {
        DataProvider::saveOruSinaWeiboFollowingStatus(true);
    }
    drop(_providerFollowOfficialTwitterAccount);
}

void DataProviderManager::dataProviderDidReceiveData(DataProvider& provider, const DataProviderResult& data) {
    if (&provider == _providerFollowOfficialTwitterAccount.get()) {
        auto response = std::get_if<std::shared_ptr<WeiboResponse>>(&data);
        // Two null checks: get_if gives null when the variant holds another type, and the pointer
        // it finds may itself be null.
        if (response && *response && (*response)->errorCode == kAlreadyFollowing) {
            DataProvider::saveOruSinaWeiboFollowingStatus(true);
        }
        drop(_providerFollowOfficialTwitterAccount);
    } else if (&provider == _providerGetAuthorizedUserInfo.get()) {
        if (auto info = std::get_if<std::shared_ptr<WeiboUserBasicInfo>>(&data)) {
            DataProvider::updateStatusCurrentUserIsFollowedOruSinaWeibo(*info);
        }
        drop(_providerGetAuthorizedUserInfo);
    }
}

// The stored following status is left as it was.
void DataProviderManager::dataProviderDidFailWithError(DataProvider& provider, const std::string&) {
    if (&provider == _providerFollowOfficialTwitterAccount.get()) {
        drop(_providerFollowOfficialTwitterAccount);
    } else if (&provider == _providerGetAuthorizedUserInfo.get()) {
        drop(_providerGetAuthorizedUserInfo);
    }
}

}  // namespace microblog
