#include <gtest/gtest.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/KesuTest.h"

using platform::Coding;
using platform::Data;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PropertyList;
using platform::Value;

namespace {

class Cookie : public Coding {
public:
    std::string name;
    std::int64_t expires = 0;
    bool secure = false;
    double ratio = 0;
    Data payload;
    Value extra;

    std::string archiveClassName() const override { return "TestCookie"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeInt(expires, "expires");
        coder.encodeBool(secure, "secure");
        coder.encodeDouble(ratio, "ratio");
        coder.encodeData(payload, "payload");
        coder.encodeObject(extra, "extra");
    }
    bool initWithCoder(KeyedUnarchiver& coder) override {
        if (!coder.containsValueForKey("name")) return false;
        name = coder.decodeStringForKey("name");
        expires = coder.decodeInt64ForKey("expires");
        secure = coder.decodeBoolForKey("secure");
        ratio = coder.decodeDoubleForKey("ratio");
        payload = coder.decodeDataForKey("payload");
        extra = coder.decodeObjectForKey("extra");
        return true;
    }
};

class Jar : public Coding {
public:
    std::vector<std::shared_ptr<Cookie>> cookies;
    std::shared_ptr<Cookie> favourite;
    std::shared_ptr<Jar> inner;

    std::string archiveClassName() const override { return "TestJar"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(cookies, "cookies");
        coder.encodeObject(std::shared_ptr<const Coding>(favourite), "favourite");
        coder.encodeObject(std::shared_ptr<const Coding>(inner), "inner");
    }
    bool initWithCoder(KeyedUnarchiver& coder) override {
        cookies = coder.decodeArrayOfObjectsOfClass<Cookie>("cookies");
        favourite = coder.decodeObjectOfClass<Cookie>("favourite");
        inner = coder.decodeObjectOfClass<Jar>("inner");
        return true;
    }
};

class KeyedArchiverTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        KeyedUnarchiver::registerClass<Cookie>("TestCookie");
        KeyedUnarchiver::registerClass<Jar>("TestJar");
    }
};

std::shared_ptr<Cookie> cookie(const std::string& name) {
    auto c = std::make_shared<Cookie>();
    c->name = name;
    c->expires = 1767323045;
    c->secure = true;
    c->ratio = 0.25;
    c->payload = Data::fromString("abc");
    c->extra = Value::dictionary({{"$class", "not an object"}, {"list", Value::array({1, "x"})}});
    return c;
}

TEST_F(KeyedArchiverTest, ObjectsReadBackWhatWasWritten) {
    auto jar = std::make_shared<Jar>();
    jar->cookies = {cookie("a"), cookie("b")};
    jar->favourite = cookie("fav");
    jar->inner = std::make_shared<Jar>();
    jar->inner->cookies = {cookie("deep")};
    std::string error;
    std::optional<Data> data =
        KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const Coding>(jar), &error);
    ASSERT_TRUE(data) << error;

    auto back = KeyedUnarchiver::unarchiveObjectOfClass<Jar>(*data, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->cookies.size(), 2u);
    EXPECT_EQ(back->cookies[1]->name, "b");
    EXPECT_EQ(back->cookies[0]->expires, 1767323045);
    EXPECT_TRUE(back->cookies[0]->secure);
    EXPECT_EQ(back->cookies[0]->ratio, 0.25);
    EXPECT_EQ(back->cookies[0]->payload, Data::fromString("abc"));
    // A plain dictionary that happens to use "$class" stays a plain dictionary.
    EXPECT_EQ(back->cookies[0]->extra, cookie("x")->extra);
    ASSERT_TRUE(back->favourite);
    EXPECT_EQ(back->favourite->name, "fav");
    ASSERT_TRUE(back->inner);
    EXPECT_EQ(back->inner->cookies.at(0)->name, "deep");
    EXPECT_FALSE(back->inner->favourite);

    // The archive is a binary property list with the envelope keys.
    std::optional<Value> plist = PropertyList::read(*data);
    ASSERT_TRUE(plist);
    EXPECT_EQ((*plist)["$archiver"], Value("KeyedArchiver"));
    EXPECT_EQ((*plist)["$version"], Value(1));
}

TEST_F(KeyedArchiverTest, PlainRootsRoundTripThroughFiles) {
    std::string path = platform::FileManager::preferencesDirectory() + "/lastConnectDevice.dat";
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(Value("Living room TV"), path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveValueWithFile(path), Value("Living room TV"));

    Value tree = Value::dictionary({{"k", Value::array({1, 2.5, "s", Value::dictionary({{"x", true}})})}});
    std::optional<Data> data = KeyedArchiver::archivedDataWithRootObject(tree);
    ASSERT_TRUE(data);
    EXPECT_EQ(KeyedUnarchiver::unarchiveValueWithData(*data), tree);

    // A list of objects as the root.
    std::vector<std::shared_ptr<const Coding>> list{cookie("one"), cookie("two")};
    data = KeyedArchiver::archivedDataWithRootObject(list);
    ASSERT_TRUE(data);
    auto objects = KeyedUnarchiver::unarchiveObjectsWithData(*data);
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<Cookie>(objects->at(1))->name, "two");
}

TEST_F(KeyedArchiverTest, DamagedArchivesGiveNilAndAnError) {
    std::optional<Data> good =
        KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const Coding>(cookie("a")));
    ASSERT_TRUE(good);
    auto archive = [](Value root, Value version = Value(1), Value archiver = Value("KeyedArchiver")) {
        Value envelope = Value::dictionary({{"$archiver", archiver}, {"$version", version}});
        if (!root.isNull()) envelope.set("$root", root);
        return *PropertyList::write(envelope, PropertyList::Format::Binary);
    };
    Value fields = Value::dictionary({{"name", "n"}});
    std::vector<std::pair<const char*, Data>> cases = {
        {"truncated", Data(good->bytes(), good->length() - 5)},
        {"not a plist", Data::fromString("garbage")},
        {"a plain plist", *PropertyList::write(Value::array({1}), PropertyList::Format::XML)},
        {"wrong archiver", archive(Value("x"), Value(1), Value("Other"))},
        {"future version", archive(Value("x"), Value(99))},
        {"unknown class", archive(Value::dictionary({{"$class", "Nope"}, {"$fields", fields}}))},
        {"fields not a dictionary", archive(Value::dictionary({{"$class", "TestCookie"}, {"$fields", 3}}))},
        {"init refuses",
         archive(Value::dictionary({{"$class", "TestCookie"}, {"$fields", Value::dictionary()}}))},
        {"root is a value", archive(Value("just a string"))},
        {"no root", archive(Value())},
    };
    for (auto& [name, data] : cases) {
        std::string error;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(*good, &error));  // an object is not a plain value
    EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithFile(home() + "/missing.dat", &error));
}

class Loop : public Coding {
public:
    std::shared_ptr<Loop> next;
    std::string archiveClassName() const override { return "TestLoop"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(std::shared_ptr<const Coding>(next), "next");
    }
    bool initWithCoder(KeyedUnarchiver&) override { return true; }
};

TEST_F(KeyedArchiverTest, CyclesAreRefusedWhenArchiving) {
    auto a = std::make_shared<Loop>();
    auto b = std::make_shared<Loop>();
    a->next = b;
    b->next = a;
    std::string error;
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const Coding>(a), &error));
    EXPECT_FALSE(error.empty());
    b->next.reset();  // break the cycle so the objects are freed
}

}  // namespace
