/*
 * Adds a fake read-later service to the account set-up and gathers the userInfo of each result
 * notification in one growing vector. Tests act through the client, then wait on that vector's
 * size or for an action kind in it. Nothing here removes entries, so an index or a size noted
 * earlier stays usable as a starting point.
 */
#pragma once
// A client pointed at the loopback account, bookmark profile and read-later services, recording every
// read-later result notification.
#include <string>
#include <vector>

#include "browser/account/AccountSettings.h"
#include "browser/account/KestoServicesManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/browser/account/AccountFixture.h"
#include "tests/fakes/FakeReadLaterService.h"

namespace account_test {

class ReadLaterFixture : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        readLater = std::make_unique<fakes::FakeReadLaterService>();
        platform::UserDefaults::standardUserDefaults()->setString(readLater->baseURL(),
                                                                  browser::kReadLaterServiceURLKey);
        platform::NotificationCenter::defaultCenter()->addObserver(
            browser::KSBrowserReadLaterActionResultNotification, nullptr,
            [this](const platform::Notification& n) { results.push_back(n.userInfo); }, this);
    }
    void TearDown() override {
        // The observer's lambda writes to results through this, so it goes before anything else is
        // taken down. Pending list writes are then waited for before the fake service and the base
        // set-up go.
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        client()->readLaterDataManager().waitUntilWritten();
        readLater.reset();
        AccountFixture::TearDown();
    }
    // The count is the total since SetUp, not the number of new results.
    bool waitForReadLater(std::size_t count, double seconds = 15) {
        return runUntil([&] { return results.size() >= count; }, seconds);
    }
    // Waits until a result of the kind arrived after the first `from` results; its index, or -1.
    long waitForKind(int kind, std::size_t from = 0) {
        // Stays -1 if the wait runs out. With from = 2 and matches at 0 and 3, the answer is 3.
        long found = -1;
        runUntil([&] {
            for (std::size_t i = from; i < results.size(); ++i)
                if (results[i][browser::KEY_USERINFO_ACTIONTYPE].intValue() == kind) {
                    found = static_cast<long>(i);
                    return true;
                }
            return false;
        });
        return found;
    }
    // Signs in and runs the stamp, authorisation and list chain.
    void signInWithList(const std::vector<fakes::FakeReadLaterService::Item>& items = {}) {
        signIn();
        readLater->setItems(qid, items);
        // Noted before the request, so an earlier result of kind 32768 cannot satisfy the wait.
        std::size_t before = results.size();
        client()->getReadLaterTimeStamp();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_GE(waitForKind(32768, before), 0);
        ASSERT_TRUE(results.back()[browser::KEY_USERINFO_RESULT].boolValue());
    }
    std::vector<std::string> storeUrls() const {
        std::vector<std::string> urls;
        for (const auto& item : client()->readLaterDataManager().dataList()) urls.push_back(item->url);
        return urls;
    }
    std::string plistPath() const { return cache + "/readitlater.plist"; }

    std::unique_ptr<fakes::FakeReadLaterService> readLater;
    std::vector<platform::Value> results;
};

}  // namespace account_test
