#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/foundation/VXCollections.h"
#include "vexo/foundation/VXPath.h"
#include "vexo/foundation/VXSelectorTarget.h"
#include "vexo/foundation/VXText.h"

using platform::Value;
namespace fs = std::filesystem;

class ResourcesTest : public KesuTest {
protected:
    // A package folder of our own with the given information list.
    void usePackage(const Value& info) {
        const fs::path folder = fs::path(home()) / "package";
        fs::create_directories(folder);
        ASSERT_TRUE(platform::PropertyList::writeFile(info, (folder / "Info.plist").string()));
        platform::Bundle::setMainBundlePath(folder.string());
    }
};

TEST_F(ResourcesTest, TextsComeFromThePackageTableOrStayTheirKey) {
    EXPECT_EQ(vexo::VXLocalizedString("Today"), "今天");
    EXPECT_EQ(vexo::VXText::localString("no such key"), "no such key");
    EXPECT_EQ(vexo::VXText::cancel(), "取消");
    EXPECT_EQ(vexo::VXText::refreshNoContentUpdate(), "刷新成功, 无可更新内容!");
    EXPECT_EQ(vexo::VXText::sharedVXText(), vexo::VXText::sharedVXText());
}

TEST_F(ResourcesTest, WithoutATableEveryKeyComesBackUnchanged) {
    usePackage(Value::dictionary({{"CFBundleIdentifier", Value("test")}}));
    for (const char* key : {"Today", "DownloadSpeed", "AlertBtnYes"})
        EXPECT_EQ(vexo::VXText::localString(key), key);
    EXPECT_EQ(vexo::VXBundle::filePathWithLanguage("zh-Hans"), home() + "/package/LocalString_zh-Hans.plist");
}

TEST_F(ResourcesTest, URLSchemesAnswersTheLastSchemeOfTheLastType) {
    struct Case {
        const char* name;
        Value types;
        std::optional<std::string> scheme;
    };
    const Case cases[] = {
        {"two schemes", Value::array({Value::dictionary({{"CFBundleURLSchemes", Value::array({"a", "b"})}})}),
         "b"},
        {"two types",
         Value::array({Value::dictionary({{"CFBundleURLSchemes", Value::array({"a"})}}),
                       Value::dictionary({{"CFBundleURLSchemes", Value::array({"c", "d"})}})}),
         "d"},
        {"single type dictionary", Value::dictionary({{"CFBundleURLSchemes", Value("x")}}), "x"},
        {"no types", Value(), std::nullopt},
        {"wrong kind", Value(3), std::nullopt},
    };
    for (const Case& c : cases) {
        Value info = Value::dictionary({{"CFBundleIdentifier", Value("com.test")}});
        if (!c.types.isNull()) info.set("CFBundleURLTypes", c.types);
        usePackage(info);
        EXPECT_EQ(vexo::VXBundle::URLSchemes(), c.scheme) << c.name;
    }
    EXPECT_EQ(vexo::VXBundle::identifier(), "com.test");
    EXPECT_FALSE(vexo::VXBundle::displayName().has_value());
}

TEST_F(ResourcesTest, FolderPathsCreateNothing) {
    const std::string system = vexo::VXPath::systemFilePath();
    EXPECT_EQ(system, home() + "/Library/Private Documents/VexoPlayer");
    EXPECT_EQ(vexo::VXPath::cachesPath(), home() + "/Library/Caches");
    EXPECT_EQ(vexo::VXPath::documentPath(), home() + "/Documents");
    EXPECT_FALSE(fs::exists(system));
}

TEST(CollectionsTest, MoveAndSwapRefuseBadIndexes) {
    namespace vc = vexo::VXCollections;
    std::vector<std::string> list{"a", "b", "c"};
    EXPECT_TRUE(vc::moveObjectFromIndex(list, 0, 2));
    EXPECT_EQ(list, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(vc::moveObjectFromIndex(list, 2, 0));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
    for (auto [from, to] : std::vector<std::pair<long, long>>{{1, 1}, {-1, 0}, {0, 3}, {3, 0}}) {
        EXPECT_FALSE(vc::moveObjectFromIndex(list, from, to)) << from << "->" << to;
        EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
    }
    EXPECT_TRUE(vc::swapObjetAtIndex(list, 0, 2));
    EXPECT_EQ(list, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(vc::swapObjetAtIndex(list, 1, 1));
    EXPECT_FALSE(vc::swapObjetAtIndex(list, 0, -1));
    EXPECT_FALSE(vc::swapObjetAtIndex(list, 3, 0));
}

TEST(CollectionsTest, MergeConcatenatesListValues) {
    using D = Value::Dictionary;
    struct Case {
        const char* name;
        D first, second, merged;
    };
    const Case cases[] = {
        {"scalar and list", D{{"k", Value(1)}}, D{{"k", Value::array({2, 3})}, {"m", Value(4)}},
         D{{"k", Value::array({1, 2, 3})}, {"m", Value(4)}}},
        {"equal texts", D{{"k", Value("t")}}, D{{"k", Value("t")}}, D{{"k", Value("t")}}},
        {"two lists", D{{"k", Value::array({1})}}, D{{"k", Value::array({1, 2})}},
         D{{"k", Value::array({1, 1, 2})}}},
        {"different texts", D{{"k", Value("a")}}, D{{"k", Value("b")}}, D{{"k", Value::array({"a", "b"})}}},
        {"only in first", D{{"k", Value(1)}}, D{}, D{{"k", Value(1)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vexo::VXCollections::dictionaryWithMergingDictionary(c.first, c.second), c.merged)
            << c.name;
}

TEST(CollectionsTest, NonEmptyTextsAndListRemoval) {
    namespace vc = vexo::VXCollections;
    Value::Array list;
    for (const Value& v : {Value("x"), Value(""), Value(3), Value()}) vc::addNonEmptyString(list, v);
    EXPECT_EQ(list, (Value::Array{Value("x")}));
    Value::Dictionary dictionary{{"a", Value::array({1, 2})}, {"b", Value::array({2, 3})}};
    EXPECT_TRUE(vc::removeObject(dictionary, Value(2)));
    EXPECT_EQ(dictionary["a"], Value::array({1}));
    EXPECT_EQ(dictionary["b"], Value::array({2, 3}));
    EXPECT_FALSE(vc::removeObject(dictionary, Value(9)));
    const Value::Array people{Value::dictionary({{"id", Value(1)}}), Value::dictionary({{"id", Value(2)}})};
    ASSERT_NE(vc::objectWithValue(people, Value(2), "id"), nullptr);
    EXPECT_EQ(*vc::objectWithValue(people, Value(2), "id"), people[1]);
    EXPECT_EQ(vc::objectWithValue(people, Value(5), "id"), nullptr);
}

TEST(CollectionsTest, PerformSeesASnapshotAndSelectorsTakeUpToSevenObjects) {
    std::vector<int> list{1, 2, 3};
    std::vector<int> seen;
    vexo::VXCollections::perform(list, [&](int element) {
        seen.push_back(element);
        list.clear();
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    vexo::VXSelectorTarget target;
    target.registerSelector("join", [](const std::vector<Value>& arguments) {
        std::string text;
        for (const Value& argument : arguments) text += argument.stringValue();
        return Value(text);
    });
    EXPECT_EQ(target.performSelector("join", "a", "b", "c", "d", "e", "f", "g"), Value("abcdefg"));
    EXPECT_TRUE(target.performSelector("missing", "a", "b", "c").isNull());
}
