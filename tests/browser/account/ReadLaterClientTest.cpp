// The read-later side of the account client against the loopback read-later service: the requests' forms
// and signature, the stamp, authorisation and list chain, the replies and their failures, the serial queue
// and the store that mirrors the service's list.
#include <gtest/gtest.h>

#include "browser/account/ReadLaterActions.h"
#include "platform/base/Digest.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLConnection.h"
#include "tests/browser/account/ReadLaterFixture.h"

using namespace browser;
using Fields = platform::HTTPBody::Fields;

namespace {

// Keeps codes and messages in step, so index i of both belongs to the same completion. It lets an
// action be tested without a client; the actions are given it through a weak pointer, so the test
// has to hold the shared one for as long as a completion is expected.
class NullDelegate : public KSReadLaterActionCompletedDelegate {
public:
    void readLaterFinishedWithAction(const std::shared_ptr<ActionReaderLater>&, const std::string& msg,
                                     int code) override {
        codes.push_back(code);
        messages.push_back(msg);
    }
    std::vector<int> codes;
    std::vector<std::string> messages;
};

// The tests on this fixture build actions and call helpers directly, with no client, queue or
// service involved.
class ReadLaterFormTest : public KesuTest {};

TEST_F(ReadLaterFormTest, TheSignatureIsStampQTAndTheShortenedStamp) {
    // Both values are percent-decoded and put in the opposite order, Q before T, joined by a
    // carriage return and line feed: %41 becomes A and %2F becomes a slash. The digest then covers
    // the stamp 12345, that text and the shortened stamp 1234, with nothing between them.
    auto s = readLaterSignature("T=t%41b\nQ=q%2Fc", "12345");
    EXPECT_EQ(s.qt, "Q=q/c\r\nT=tAb");
    EXPECT_EQ(s.sign,
              platform::Digest::hex(platform::DigestAlgorithm::MD5, std::string("12345Q=q/c\r\nT=tAb1234")));
}

TEST_F(ReadLaterFormTest, EachActionSendsItsFieldsInTheirOrder) {
    auto d = std::make_shared<NullDelegate>();
    std::weak_ptr<NullDelegate> w = d;
    // Made from the same cookies and stamp as the authorise case, so that row checks where the two
    // values are placed; how they are computed is settled by the signature test.
    auto sig = readLaterSignature("T=t1x\nQ=q1y", "12345");
    struct Case {
        const char* name;
        std::shared_ptr<ActionReaderLater> action;
        // An empty optional means the action cannot be built, which is different from a form with
        // empty fields.
        std::optional<Fields> expected;
    };
    // The list arguments after the token are status, limit, page, order and keyword. With 2, 0, 1,
    // 1 and an empty keyword, the status, order and keyword are left out, but limit 0 and page 1
    // are still sent. A status of 0 is a real filter and goes out. An empty token does not stop an
    // add, whereas an empty title, address, stamp or cookie text does stop its action. A stamp
    // needs no delegate; an add does.
    const Case cases[] = {
        {"stamp", std::make_shared<ActionGetTimeStamp>(w), Fields{{"a", "common"}, {"m", "stamp"}}},
        {"stamp without a delegate", std::make_shared<ActionGetTimeStamp>(std::weak_ptr<NullDelegate>()),
         Fields{{"a", "common"}, {"m", "stamp"}}},
        {"authorise", std::make_shared<ActionAuthorize>(w, "T=t1x\nQ=q1y", "12345"),
         Fields{{"a", "common"}, {"m", "auth"}, {"stamp", "12345"}, {"sign", sig.sign}, {"qt", sig.qt}}},
        {"add", std::make_shared<ActionAddUrl>(w, "Page", "http://a.test/", "tok"),
         Fields{{"a", "readlater"},
                {"m", "add"},
                {"auth", "tok"},
                {"url", "http://a.test/"},
                {"title", "Page"},
                {"type", "3"}}},
        {"add without auth", std::make_shared<ActionAddUrl>(w, "Page", "http://a.test/", ""),
         Fields{{"a", "readlater"},
                {"m", "add"},
                {"auth", ""},
                {"url", "http://a.test/"},
                {"title", "Page"},
                {"type", "3"}}},
        {"delete", std::make_shared<ActionDeleteUrl>(w, "http://a.test/", "tok"),
         Fields{{"a", "readlater"}, {"m", "del"}, {"auth", "tok"}, {"url", "http://a.test/"}}},
        {"single item", std::make_shared<ActionGetSingleItemData>(w, "http://a.test/", "tok"),
         Fields{{"a", "readlater"}, {"m", "get"}, {"auth", "tok"}, {"url", "http://a.test/"}}},
        {"set status", std::make_shared<ActionSetItemStatus>(w, "http://a.test/", "tok", 1),
         Fields{
             {"a", "readlater"}, {"m", "set"}, {"auth", "tok"}, {"url", "http://a.test/"}, {"status", "1"}}},
        {"default list", std::make_shared<ActionGetDataList>(w, "tok", 2, 0, 1, 1, ""),
         Fields{{"a", "readlater"}, {"m", "list"}, {"auth", "tok"}, {"limit", "0"}, {"page", "1"}}},
        {"filtered list", std::make_shared<ActionGetDataList>(w, "tok", 0, 20, 2, 3, "kw"),
         Fields{{"a", "readlater"},
                {"m", "list"},
                {"auth", "tok"},
                {"limit", "20"},
                {"status", "0"},
                {"page", "2"},
                {"order", "3"},
                {"keyword", "kw"}}},
        {"add with an empty title", std::make_shared<ActionAddUrl>(w, "", "http://a.test/", "tok"),
         std::nullopt},
        {"add with an empty url", std::make_shared<ActionAddUrl>(w, "Page", "", "tok"), std::nullopt},
        {"add without a delegate",
         std::make_shared<ActionAddUrl>(std::weak_ptr<NullDelegate>(), "Page", "http://a.test/", "tok"),
         std::nullopt},
        {"authorise with an empty stamp", std::make_shared<ActionAuthorize>(w, "T=t1x\nQ=q1y", ""),
         std::nullopt},
        {"authorise without TQ", std::make_shared<ActionAuthorize>(w, "", "12345"), std::nullopt},
        {"delete with an empty url", std::make_shared<ActionDeleteUrl>(w, "", "tok"), std::nullopt},
        {"status with an empty url", std::make_shared<ActionSetItemStatus>(w, "", "tok", 1), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.action->formFields(), c.expected) << c.name;
}

TEST_F(ReadLaterFormTest, TheAddTypeFollowsTheModelName) {
    // The match depends on more than the word: iPhone gives 3 but the lower-case iphone 5 gives 4,
    // as does an empty name.
    const std::pair<const char*, int> cases[] = {{"iPad", 3}, {"iphone 5", 4}, {"iPhone", 3}, {"", 4}};
    for (const auto& [model, type] : cases) EXPECT_EQ(readLaterClientType(model), type) << model;
}

TEST_F(ReadLaterFormTest, TransportFailuresGiveTheirCodesAndTexts) {
    // Three transport errors get codes of their own. A cancelled request stands for the rest: it
    // keeps its original number and gets the general failure text.
    const struct {
        int urlError;
        int code;
        const char* text;
    } cases[] = {
        {platform::URLErrorCannotConnectToHost, 3001, "KLErrorMsg_Connect"},
        {platform::URLErrorTimedOut, 3002, "KLErrorMsg_TimeOut"},
        {platform::URLErrorUserCancelledAuthentication, 3003, "KLErrorMsg_Authenticket_Failed"},
        {platform::URLErrorCancelled, platform::URLErrorCancelled, "KLReadLaterResult_Request_Failed"},
    };
    for (const auto& c : cases) {
        auto d = std::make_shared<NullDelegate>();
        auto action = std::make_shared<ActionDeleteUrl>(d, "http://a.test/", "tok");
        // The failure is handed straight to the callback, so nothing has to go wrong on the
        // network; the connection serves as the callback's argument.
        auto connection =
            platform::URLConnection::create(platform::URLRequest("http://127.0.0.1:9/"), action, false);
        platform::Error error;
        error.code = c.urlError;
        action->connectionDidFailWithError(*connection, error);
        ASSERT_EQ(d->codes.size(), 1u);
        EXPECT_EQ(d->codes[0], c.code);
        EXPECT_EQ(d->messages[0], accountText(c.text));
    }
}

// Works the whole client against the local read-later service. The tests note the number of
// results and requests before a step and judge what was added since, because signing in with a
// list already leaves three of each. Results come from the client's reports, methods and forms
// from the service's record, so the two sides can be checked against each other.
class ReadLaterClientTest : public account_test::ReadLaterFixture {
protected:
    using Item = fakes::FakeReadLaterService::Item;
    // The client keeps the latest error beside the result list, so this must be read before
    // another action finishes and replaces it.
    int lastCode() const { return client()->CurrentErrorData()["keyErrNo"].intValue(); }
    // Counts what reached the service, so an action refused inside the client leaves it unchanged.
    std::size_t sent() const { return readLater->methods().size(); }
    // The start is clamped to the size, so asking past the end gives an empty list and not an
    // invalid range. Both iterators must come from the one local copy.
    std::vector<std::string> methodsFrom(std::size_t from) const {
        auto m = readLater->methods();
        return {m.begin() + static_cast<long>(std::min(from, m.size())), m.end()};
    }
    // Waits for pending writes first, since otherwise the file could still show the previous list.
    // An unreadable file gives a default value, which is why the empty-list test asks for an array
    // as well as for size 0.
    platform::Value fileList() {
        client()->readLaterDataManager().waitUntilWritten();
        return platform::PropertyList::readFile(plistPath()).value_or(platform::Value());
    }
};

TEST_F(ReadLaterClientTest, SignInChainFillsTheStoreAndTheFile) {
    signInWithList({{"Page A", "http://a.test/", 0, 3, "t1"}, {"Page B", "http://b.test/", 1, 1, "t2"}});
    // One sign-in starts the chain: the stamp is needed to sign the authorisation, and the
    // authorisation yields the token the list request carries.
    EXPECT_EQ(readLater->methods(),
              (std::vector<std::string>{"common/stamp", "common/auth", "readlater/list"}));
    EXPECT_EQ(
        readLater->forms().back(),
        (Fields{
            {"a", "readlater"}, {"m", "list"}, {"auth", client()->auth()}, {"limit", "0"}, {"page", "1"}}));
    EXPECT_EQ(readLater->badSignatureCount(), 0u);
    ASSERT_EQ(results.size(), 3u);
    // The kinds are single bits for stamp, authorisation and list, in the order the three requests
    // ran.
    const int kinds[] = {512, 1024, 32768};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i][KEY_USERINFO_ACTIONTYPE].intValue(), kinds[i]);
        EXPECT_TRUE(results[i][KEY_USERINFO_RESULT].boolValue());
        EXPECT_EQ(results[i][KEY_USERINFO_ERRMSG].stringValue(), accountText("KLReadLaterResult_Success"));
    }
    EXPECT_EQ(storeUrls(), (std::vector<std::string>{"http://a.test/", "http://b.test/"}));
    EXPECT_EQ(client()->readLaterDataManager().dataListTotle(), 2);
    auto file = fileList();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file.at(1)[key_item_title].stringValue(), "Page B");
    EXPECT_EQ(file.at(1)[key_item_status].intValue(), 1);
    EXPECT_EQ(file.at(1)[key_item_type].intValue(), 1);
    EXPECT_EQ(file.at(1)[key_item_txturl].stringValue(), "http://b.test/");
    EXPECT_EQ(file.at(1)[key_item_addtime].stringValue(), "t2");
    // With nothing left in flight the shared time-out has nothing to report: the subscribers heard only the
    // log-in.
    advance(31);
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0].type, KestoServicesManager::kActionLogin);
}

TEST_F(ReadLaterClientTest, AnAddIsStoredFirstOnlyAfterTheServiceConfirms) {
    signInWithList({{"Page A", "http://a.test/", 0, 3, "t1"}});
    std::size_t before = results.size();
    client()->addReadLaterItemWithUrl("http://c.test/x", "Page C");
    // Checked before any wait: the call has returned, yet the page is not in the store, so a
    // failed add leaves nothing to undo.
    EXPECT_EQ(storeUrls(), std::vector<std::string>{"http://a.test/"});
    // The starting index skips results left by the sign-in. A negative return means that no such
    // result came.
    ASSERT_GE(waitForKind(2048, before), 0);
    const auto& r = results.back();
    EXPECT_TRUE(r[KEY_USERINFO_RESULT].boolValue());
    EXPECT_EQ(r[KEY_USERINFO_ITEM][key_item_url].stringValue(), "http://c.test/x");
    EXPECT_EQ(r[KEY_USERINFO_ITEM][key_item_localmark].intValue(), 0);
    EXPECT_EQ(storeUrls(), (std::vector<std::string>{"http://c.test/x", "http://a.test/"}));
    auto stored = client()->readLaterDataManager().itemWithUrl("http://c.test/x");
    ASSERT_TRUE(stored);
    // The time is the one the service recorded for the page, so the stored item agrees with what
    // the next list would bring.
    EXPECT_EQ(stored->addTime.stringValue(), readLater->items(qid).front().addtime);
    EXPECT_EQ(readLater->items(qid).front().type, 3);
}

TEST_F(ReadLaterClientTest, DuplicatesAreRefusedWithoutARequest) {
    signInWithList({{"A", "http://x.test/a", 0, 3, ""}, {"B", "http://x.test/b/", 0, 3, ""}});
    // One page is stored with a closing slash and one without, and both are asked for in both
    // spellings. A single slash at the end therefore does not make a new page, whichever side has
    // it.
    const char* adds[] = {"http://x.test/a", "http://x.test/a/", "http://x.test/b", "http://x.test/b/"};
    for (const char* url : adds) {
        std::size_t before = results.size(), requests = sent();
        // The call returns true even though the page is refused; the refusal shows in the result.
        // That result is there at once, so the count is checked without waiting.
        EXPECT_TRUE(client()->addReadLaterItemWithUrl(url, "again"));
        ASSERT_EQ(results.size(), before + 1) << url;
        EXPECT_EQ(results.back()[KEY_USERINFO_ACTIONTYPE].intValue(), 2048);
        EXPECT_FALSE(results.back()[KEY_USERINFO_RESULT].boolValue());
        EXPECT_EQ(results.back()[KEY_USERINFO_ERRMSG].stringValue(),
                  accountText("KLReadLaterResult_Client_ItemExisted"));
        EXPECT_EQ(lastCode(), 4002);
        EXPECT_EQ(sent(), requests) << url;
    }
    // A refused add must not stay in the queue, where it would hold up later actions.
    EXPECT_TRUE(client()->actionsManager().arrayOfActions().empty());
}

TEST_F(ReadLaterClientTest, RequestsThatCannotBeBuiltReport4000AndSendNothing) {
    signIn();
    // No stamp yet: the authorisation cannot be built.
    client()->getReadLaterAuthorizeString();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][KEY_USERINFO_ACTIONTYPE].intValue(), 1024);
    EXPECT_EQ(lastCode(), 4000);
    client()->addReadLaterItemWithUrl("http://a.test/", "");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1][KEY_USERINFO_ACTIONTYPE].intValue(), 2048);
    EXPECT_EQ(results[1][KEY_USERINFO_ERRMSG].stringValue(), accountText("KLReadLaterResult_Request_Failed"));
    EXPECT_EQ(lastCode(), 4000);
    EXPECT_EQ(sent(), 0u);
    // Both kinds are tested in one mask. A bit left behind would make the client look busy with an
    // action that was never sent.
    EXPECT_FALSE(client()->checkActionType(1024 | 2048));
}

TEST_F(ReadLaterClientTest, TheResultHeaderIsReadInEitherSpelling) {
    signIn();
    readLater->setHeaderStyle(fakes::FakeReadLaterService::HeaderStyle::Mixed);
    client()->getReadLaterTimeStamp();
    // Waiting for the list result covers the whole chain, so the stamp and the authorisation were
    // read from the mixed spelling as well.
    ASSERT_GE(waitForKind(32768), 0);
    EXPECT_TRUE(results.back()[KEY_USERINFO_RESULT].boolValue());
    EXPECT_FALSE(client()->auth().empty());

    readLater->setHeaderStyle(fakes::FakeReadLaterService::HeaderStyle::None);
    std::size_t before = results.size();
    client()->getReadLaterDataList();
    ASSERT_TRUE(waitForReadLater(before + 1));
    EXPECT_FALSE(results.back()[KEY_USERINFO_RESULT].boolValue());
    // Code 0 does not mean success here. Without the header there is no result to read, so the
    // flag is false and the general failure text is given.
    EXPECT_EQ(lastCode(), 0);
    EXPECT_EQ(results.back()[KEY_USERINFO_ERRMSG].stringValue(),
              accountText("KLReadLaterResult_Request_Failed"));
}

TEST_F(ReadLaterClientTest, TransportFailuresOnTheWire) {
    signIn();
    {
        // Nothing listens there any more.
        fakes::FakeHTTPServer closed;
        platform::UserDefaults::standardUserDefaults()->setString(closed.baseURL(), kReadLaterServiceURLKey);
        // Starting and stopping the server yields a port that was just free, so the connection is
        // refused at once instead of running into a time-out.
        closed.stop();
    }
    client()->getReadLaterTimeStamp();
    ASSERT_TRUE(waitForReadLater(1));
    EXPECT_EQ(lastCode(), 3001);
    EXPECT_EQ(results[0][KEY_USERINFO_ERRMSG].stringValue(), accountText("KLErrorMsg_Connect"));

    fakes::FakeHTTPServer guarded;
    auto unauthorised = fakes::HTTPResponse::text(401, "no");
    guarded.route("/api.php", unauthorised);
    // The address is looked up again for the next request, so the same signed-in client moves to
    // the new server.
    platform::UserDefaults::standardUserDefaults()->setString(guarded.baseURL(), kReadLaterServiceURLKey);
    client()->getReadLaterTimeStamp();
    ASSERT_TRUE(waitForReadLater(2));
    // A 401 reply ends up as the authentication failure 3003, the code the direct callback test
    // gives for a cancelled authentication.
    EXPECT_EQ(lastCode(), 3003);
    EXPECT_TRUE(client()->actionsManager().arrayOfActions().empty());
}

TEST_F(ReadLaterClientTest, AnEmptyListEmptiesTheStoreAndTheFile) {
    signInWithList({{"A", "http://a.test/", 0, 3, ""}, {"B", "http://b.test/", 0, 3, ""}});
    ASSERT_EQ(fileList().size(), 2u);
    // Changes the service alone; the client's store and file keep both pages until the list is
    // fetched again.
    readLater->setItems(qid, {});
    std::size_t before = results.size();
    client()->getReadLaterDataList();
    ASSERT_GE(waitForKind(32768, before), 0);
    EXPECT_TRUE(storeUrls().empty());
    auto file = fileList();
    EXPECT_TRUE(file.isArray());
    EXPECT_EQ(file.size(), 0u);
}

TEST_F(ReadLaterClientTest, AURLListedTwiceStaysTwiceAndTheMapKeepsTheLaterOne) {
    signInWithList({{"first", "http://a.test/", 0, 3, ""}, {"second", "http://a.test/", 1, 3, ""}});
    // The list and the lookup by address differ on duplicates: the list keeps both entries, in
    // order, while the lookup gives the one that came last.
    EXPECT_EQ(storeUrls().size(), 2u);
    EXPECT_EQ(client()->readLaterDataManager().itemWithUrl("http://a.test/")->title, "second");
}

TEST_F(ReadLaterClientTest, AStampQueuedDuringAnAddRunsNextAndWaitingActionsKeepTheirAuth) {
    signInWithList({{"A", "http://a.test/", 0, 3, ""}});
    std::string oldAuth = client()->auth();
    std::size_t from = sent();
    // The add starts at once. The delete waits behind it and has already taken the current token,
    // which is why it later goes out with the old one.
    client()->addReadLaterItemWithUrl("http://b.test/", "B");
    client()->deleteReadLaterItemByUrl("http://a.test/");
    client()->getReadLaterTimeStamp();
    // A reference to the live queue, so it has to be inspected before the loop runs again and
    // actions leave it.
    const auto& queue = client()->actionsManager().arrayOfActions();
    ASSERT_EQ(queue.size(), 3u);
    // The stamp waits at the front while the add runs.
    EXPECT_EQ(queue[0]->actionType(), 512);
    EXPECT_EQ(queue[0]->actionStatus(), ActionReaderLater::kWaiting);
    EXPECT_EQ(queue[1]->actionType(), 2048);
    // The running action is not always at index 0. Code that finishes an action has to find it in
    // the queue, not take the front.
    EXPECT_EQ(queue[1]->actionStatus(), ActionReaderLater::kRunning);
    // Five requests are due: add, stamp, authorisation, delete and list. An empty queue alone
    // would not show that the chain went through to its end.
    ASSERT_TRUE(
        runUntil([&] { return sent() >= from + 5 && client()->actionsManager().arrayOfActions().empty(); }));
    EXPECT_EQ(methodsFrom(from), (std::vector<std::string>{"readlater/add", "common/stamp", "common/auth",
                                                           "readlater/del", "readlater/list"}));
    auto forms = readLater->forms();
    // Counts from the first request after the sign-in, so 3 is the delete and 4 the list. The dash
    // marks a form without an auth field and keeps it apart from an empty token.
    auto authOf = [&](std::size_t i) {
        for (const auto& [k, v] : forms[from + i])
            if (k == "auth") return v;
        return std::string("-");
    };
    EXPECT_EQ(authOf(3), oldAuth);
    EXPECT_EQ(authOf(4), client()->auth());
    EXPECT_NE(client()->auth(), oldAuth);
    EXPECT_EQ(storeUrls(), std::vector<std::string>{"http://b.test/"});
}

TEST_F(ReadLaterClientTest, FinishingAnActionThatWasNeverQueuedStartsNothing) {
    signInWithList({{"A", "http://a.test/", 0, 3, ""}});
    std::size_t from = sent();
    client()->addReadLaterItemWithUrl("http://b.test/", "B");
    // This page is already stored, so the add is finished before it ever enters the queue. That
    // completion must neither remove the running add nor start it again; a restart would show as a
    // second add at the service.
    client()->addReadLaterItemWithUrl("http://a.test/", "A again");
    EXPECT_EQ(lastCode(), 4002);
    const auto& queue = client()->actionsManager().arrayOfActions();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0]->actionStatus(), ActionReaderLater::kRunning);
    ASSERT_TRUE(runUntil([&] { return client()->actionsManager().arrayOfActions().empty(); }));
    EXPECT_EQ(methodsFrom(from), std::vector<std::string>{"readlater/add"});
}

TEST_F(ReadLaterClientTest, ExpiredStampsAndMissingAuthRestartTheChain) {
    signInWithList({{"A", "http://a.test/", 0, 3, ""}});
    // The token the client holds is now refused by the service, though the client cannot know this
    // until its next request.
    readLater->expireAll();
    std::size_t from = sent();
    client()->deleteReadLaterItemByUrl("http://a.test/");
    // One delete leads to four requests: itself, then stamp, authorisation and list. The count
    // keeps the wait from ending before the chain is through.
    ASSERT_TRUE(
        runUntil([&] { return sent() >= from + 4 && client()->actionsManager().arrayOfActions().empty(); }));
    EXPECT_EQ(methodsFrom(from),
              (std::vector<std::string>{"readlater/del", "common/stamp", "common/auth", "readlater/list"}));
    // The failed delete is not retried; the service still holds the page.
    EXPECT_EQ(storeUrls(), std::vector<std::string>{"http://a.test/"});
    EXPECT_TRUE(results.back()[KEY_USERINFO_RESULT].boolValue());
}

TEST_F(ReadLaterClientTest, ParameterErrorWithoutAuthRestartsTheChain) {
    signIn();
    // Placed at the service directly, so the page can reach the store through the list request
    // alone.
    readLater->setItems(qid, {{"A", "http://a.test/", 0, 3, ""}});
    // No token has been fetched yet, and an empty one does not prevent the form, so the add goes
    // out and is refused. The refusal starts the chain, but the add is not repeated: page B never
    // appears in the list.
    client()->addReadLaterItemWithUrl("http://b.test/", "B");
    ASSERT_TRUE(runUntil([&] { return sent() >= 4 && client()->actionsManager().arrayOfActions().empty(); }));
    EXPECT_EQ(readLater->methods(),
              (std::vector<std::string>{"readlater/add", "common/stamp", "common/auth", "readlater/list"}));
    EXPECT_FALSE(results[0][KEY_USERINFO_RESULT].boolValue());
    EXPECT_EQ(storeUrls(), std::vector<std::string>{"http://a.test/"});
}

TEST_F(ReadLaterClientTest, TheReadStateIsSentOnlyWhenItChanges) {
    signInWithList({{"A", "http://a.test/", 0, 3, ""}});
    std::size_t before = results.size(), from = sent();
    client()->setStatusOfOneItem("http://a.test/", 1);
    ASSERT_GE(waitForKind(16384, before), 0);
    EXPECT_EQ(results.back()[KEY_USERINFO_ITEM][key_item_status].intValue(), 1);
    EXPECT_EQ(client()->readLaterDataManager().itemWithUrl("http://a.test/")->status, 1);
    EXPECT_EQ(readLater->items(qid)[0].status, 1);
    // The stored status is already 1, so this call makes no request and reports no result. Both
    // counts stay at the single change made above.
    client()->setStatusOfOneItem("http://a.test/", 1);
    EXPECT_EQ(sent(), from + 1);
    EXPECT_EQ(results.size(), before + 1);
}

TEST_F(ReadLaterClientTest, SignOutEmptiesTheListInMemoryOnly) {
    signInWithList({{"A", "http://a.test/", 0, 3, ""}});
    ASSERT_EQ(fileList().size(), 1u);
    client()->logout();
    EXPECT_TRUE(storeUrls().empty());
    EXPECT_TRUE(client()->auth().empty());
    EXPECT_TRUE(client()->stamp().empty());
    // fileList waits for pending writes, so a late clearing of the file would show here. The saved
    // list outlives the session, while the pages in memory, the token and the stamp are gone.
    EXPECT_EQ(fileList().size(), 1u);
}

}  // namespace
