/*
 * Checks how user defaults are stored, converted, layered and written to a property list in the
 * test's own home directory. Values set by the program answer before registered ones, and
 * synchronize() puts only the former in the file. Tests that care about persistence save, drop the
 * shared object with relaunch(), and ask for it again so that it loads from disk. Others plant a
 * damaged file first, or let several threads write and save at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"

using platform::Data;
using platform::Date;
using platform::FileManager;
using platform::PropertyList;
using platform::Singletons;
using platform::UserDefaults;
using platform::Value;

namespace {

class UserDefaultsTest : public KesuTest {
protected:
    // Asks for the shared object on each call. A pointer taken before relaunch() still refers to
    // the old object, so tests must call this again to see reloaded values.
    std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standardUserDefaults(); }
    // Drops the in-memory defaults so the next use loads them from disk, as a new launch would.
    void relaunch() { Singletons::resetAll(); }
    std::string file() const { return home() + "/Library/Preferences/com.kesu.browser.plist"; }
};

TEST_F(UserDefaultsTest, KindsSurviveSaveAndReload) {
    auto d = defaults();
    // The number 3 and the text "3" are stored side by side to show that the file keeps their
    // kinds apart.
    d->setInteger(3, "iSearchEngineKey");
    d->setString("3", "textEngine");
    d->setBool(false, "flag");
    d->setDouble(0.5, "ratio");
    d->setObject(Date(1767323045.0), "when");
    d->setObject(Data::fromString("bytes"), "blob");
    d->setObject(Value::array({"a", "b"}), "RecentSearchesKey");
    d->setObject(Value::dictionary({{"user", "secret-free"}}), "Users2Passwords");
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(d->path(), file());
    ASSERT_TRUE(FileManager::defaultManager()->fileExistsAtPath(file()));

    relaunch();
    auto e = defaults();
    // The kind is checked and not just the value, because the loose getters would read 3 from
    // either an integer or a string.
    EXPECT_TRUE(e->objectForKey("iSearchEngineKey").isInteger());
    EXPECT_TRUE(e->objectForKey("textEngine").isString());
    EXPECT_TRUE(e->objectForKey("flag").isBool());
    EXPECT_TRUE(e->objectForKey("ratio").isReal());
    EXPECT_EQ(e->objectForKey("when"), Value(Date(1767323045.0)));
    EXPECT_EQ(e->dataForKey("blob"), Data::fromString("bytes"));
    EXPECT_EQ(e->arrayForKey("RecentSearchesKey"), std::optional<Value::Array>(Value::Array{"a", "b"}));
    ASSERT_TRUE(e->dictionaryForKey("Users2Passwords"));
    EXPECT_EQ(e->dictionaryForKey("Users2Passwords")->at("user"), Value("secret-free"));
}

TEST_F(UserDefaultsTest, AbsentDiffersFromFalseAndLooseReadings) {
    auto d = defaults();
    // Only objectForKey() can tell a missing key from a stored false; boolForKey() gives false for
    // both.
    EXPECT_TRUE(d->objectForKey("missing").isNull());
    EXPECT_FALSE(d->boolForKey("missing"));
    d->setBool(false, "off");
    EXPECT_FALSE(d->objectForKey("off").isNull());
    EXPECT_FALSE(d->boolForKey("off"));

    // One stored value with the reading expected from each getter; an empty `text` means that
    // stringForKey() has no answer.
    struct Case {
        Value stored;
        std::int64_t integer;
        bool boolean;
        double real;
        std::optional<std::string> text;
    } cases[] = {
        {Value(7), 7, true, 7.0, "7"},
        {Value("12abc"), 12, true, 12.0, "12abc"},
        {Value("YES"), 0, true, 0.0, "YES"},
        {Value("no"), 0, false, 0.0, "no"},
        {Value(2.75), 2, true, 2.75, "2.75"},
        {Value(true), 1, true, 1.0, std::nullopt},
        {Value::array({1}), 0, false, 0.0, std::nullopt},
    };
    // Numbers are read from the leading digits of text, so "12abc" gives 12, while "YES" gives 0
    // yet counts as true. 2.75 is cut to 2 as an integer. A boolean has no text form, and an array
    // reads as zero or false.
    for (const Case& c : cases) {
        d->setObject(c.stored, "k");
        EXPECT_EQ(d->integerForKey("k"), c.integer) << c.stored.stringValue();
        EXPECT_EQ(d->boolForKey("k"), c.boolean) << c.stored.stringValue();
        EXPECT_EQ(d->doubleForKey("k"), c.real) << c.stored.stringValue();
        EXPECT_EQ(d->stringForKey("k"), c.text) << c.stored.stringValue();
    }
    // The last case left an array under "k", so of these three getters only the array one may
    // answer.
    EXPECT_TRUE(d->arrayForKey("k"));
    EXPECT_FALSE(d->dictionaryForKey("k"));
    EXPECT_FALSE(d->dataForKey("k"));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerButAreNeverSaved) {
    auto d = defaults();
    d->registerDefaults({{"currentVolume", 0.2}, {"shown", true}});
    EXPECT_FLOAT_EQ(d->floatForKey("currentVolume"), 0.2f);
    // A stored false must hide the registered true; it is a real value and not an absence.
    d->setBool(false, "shown");
    EXPECT_FALSE(d->boolForKey("shown"));
    d->removeObjectForKey("shown");
    EXPECT_TRUE(d->boolForKey("shown"));  // the registered value answers again
    d->setInteger(1, "saved");
    ASSERT_TRUE(d->synchronize());

    // Reads the file directly, since the defaults object would mix in registered values. "shown"
    // was set and then removed, so "saved" alone remains.
    std::optional<Value> onDisk = PropertyList::readFile(file());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, Value::dictionary({{"saved", 1}}));
    relaunch();
    // Registration lives in memory, so after a relaunch it is gone until the program registers
    // again.
    EXPECT_TRUE(defaults()->objectForKey("currentVolume").isNull());
    EXPECT_EQ(defaults()->integerForKey("saved"), 1);
}

TEST_F(UserDefaultsTest, RemovalAndNullArePersisted) {
    auto d = defaults();
    d->setString("x", "a");
    d->setString("y", "b");
    // The first save puts both keys in the file, so the second one has to take them out again.
    ASSERT_TRUE(d->synchronize());
    d->removeObjectForKey("a");
    // Setting a null value has the same effect as removing the key.
    d->setObject(Value(), "b");
    ASSERT_TRUE(d->synchronize());
    relaunch();
    EXPECT_TRUE(defaults()->objectForKey("a").isNull());
    EXPECT_TRUE(defaults()->objectForKey("b").isNull());
}

TEST_F(UserDefaultsTest, UnstorableValuesAreRefusedAndDoNotBlockSaving) {
    auto d = defaults();
    // A null inside an array and text that is not valid UTF-8 are both refused at once, before
    // they can reach the file and make a later save fail.
    EXPECT_FALSE(d->setObject(Value::array({Value()}), "bad"));
    EXPECT_FALSE(d->setObject(Value("\xff\xfe"), "bad"));
    EXPECT_TRUE(d->objectForKey("bad").isNull());
    d->setInteger(5, "good");
    EXPECT_TRUE(d->synchronize());
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAside) {
    FileManager::preferencesDirectory();
    // The bad content must be in place before defaults() is first used, because that is when the
    // file is loaded.
    ASSERT_TRUE(FileManager::writeToFile(Data::fromString("not a plist"), file(), true));
    auto d = defaults();
    EXPECT_TRUE(d->objectForKey("anything").isNull());
    d->setInteger(1, "fresh");
    ASSERT_TRUE(d->synchronize());
    // The old bytes are kept under a second name, so the new save does not destroy them.
    EXPECT_EQ(FileManager::contentsAtPath(file() + ".unreadable"), Data::fromString("not a plist"));
}

TEST_F(UserDefaultsTest, GlobalLanguagesAnswerUnlessSet) {
    auto d = defaults();
    // This key answers although the test neither set nor registered it; a value set by the program
    // takes precedence.
    EXPECT_EQ(d->objectForKey("AppleLanguages"), Value::array({"zh-Hans"}));
    d->setObject(Value::array({"en"}), "AppleLanguages");
    EXPECT_EQ(d->objectForKey("AppleLanguages"), Value::array({"en"}));
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndSaves) {
    auto d = defaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([d, t] {
            // Each thread writes its own key, so the final value is 199 whatever the interleaving.
            // Saves at i = 0, 50, 100 and 150 overlap with writes from the other threads.
            for (int i = 0; i < 200; ++i) {
                d->setInteger(i, "key" + std::to_string(t));
                if (i % 50 == 0) d->synchronize();
            }
        });
    for (auto& thread : threads) thread.join();
    // The last save inside a thread comes at i = 150, so this one is needed to store the final
    // values.
    ASSERT_TRUE(d->synchronize());
    relaunch();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(defaults()->integerForKey("key" + std::to_string(t)), 199);
}

}  // namespace
