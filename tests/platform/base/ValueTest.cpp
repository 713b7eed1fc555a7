#include "platform/base/Value.h"

#include <gtest/gtest.h>

using platform::Value;

TEST(Value, KeepsKindAndAbsenceDiffersFromFalse) {
    Value dict = Value::dictionary({{"flag", false}, {"count", 3}, {"name", "3"}});
    EXPECT_TRUE(dict["flag"].isBool());
    EXPECT_FALSE(dict["flag"].boolValue());
    EXPECT_TRUE(dict.contains("flag"));
    EXPECT_FALSE(dict.contains("missing"));
    EXPECT_TRUE(dict["missing"].isNull());
    EXPECT_TRUE(dict["count"].isInteger());
    EXPECT_TRUE(dict["name"].isString());
    EXPECT_NE(dict["count"], dict["name"]);
}

TEST(Value, LooseReadingsOfStringsAndNumbers) {
    struct Case { Value value; long long integer; double real; bool flag; std::string text; };
    const Case cases[] = {
        {Value("42"), 42, 42.0, true, "42"},
        {Value("  -7abc"), -7, -7.0, true, "  -7abc"},
        {Value("YES"), 0, 0.0, true, "YES"},
        {Value("0"), 0, 0.0, false, "0"},
        {Value("x"), 0, 0.0, false, "x"},
        {Value(2.5), 2, 2.5, true, "2.5"},
        {Value(true), 1, 1.0, true, "1"},
        {Value(), 0, 0.0, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.integerValue(), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real) << c.text;
        EXPECT_EQ(c.value.boolValue(), c.flag) << c.text;
        EXPECT_EQ(c.value.stringValue(), c.text);
    }
}

TEST(Value, DeepCopyIsIndependent) {
    Value a;
    a.set("list", Value::array({1, 2}));
    Value b = a;
    Value list = b["list"];
    list.append(3);
    b.set("list", list);
    EXPECT_EQ(a["list"].size(), 2u);
    EXPECT_EQ(b["list"].size(), 3u);
    EXPECT_TRUE(b["list"].at(7).isNull());
}
