/*
 * Checks the JSON reader and writer through the Value type they share. Parsing yields an optional
 * value and, on failure, a message in an optional string, while writing returns text in a compact
 * or an indented form. The tests cover how each kind of value is recognised, number limits,
 * refused input and nesting depth, then the written form, and last a round trip that joins both
 * directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/Json.h"

using platform::Data;
using platform::Date;
using platform::Json;
using platform::Value;

TEST(Json, ParsesEveryKindAndKeepsIt) {
    auto value =
        Json::parse(R"( {"int": 42, "real": 1.0, "exp": 2e3, "neg": -7, "text": "a\"b\\n\u4e2d\ud83d\ude00",
                                  "yes": true, "no": false, "nothing": null, "list": [1, "1", [], {}],
                                  "nested": {"deep": {"x": -0.5}}, "dup": 1, "dup": 2} )");
    ASSERT_TRUE(value);
    const Value& v = *value;
    ASSERT_TRUE(v.isDictionary());
    EXPECT_TRUE(v["int"].isInteger());
    EXPECT_EQ(v["int"].integerValue(), 42);
    // The spelling decides the kind: 1.0 and 2e3 become reals although their values are whole, and
    // 42 becomes an integer.
    EXPECT_TRUE(v["real"].isReal());
    EXPECT_TRUE(v["exp"].isReal());
    EXPECT_DOUBLE_EQ(v["exp"].doubleValue(), 2000.0);
    EXPECT_EQ(v["neg"].integerValue(), -7);
    EXPECT_EQ(*v["text"].string(), "a\"b\\n中😀");
    EXPECT_TRUE(v["yes"].isBool());
    EXPECT_TRUE(v["yes"].boolValue());
    EXPECT_TRUE(v["no"].isBool());
    EXPECT_FALSE(v["no"].boolValue());
    // A key whose value is null is still present, which the null check alone would not show.
    EXPECT_TRUE(v.contains("nothing"));
    EXPECT_TRUE(v["nothing"].isNull());
    ASSERT_TRUE(v["list"].isArray());
    EXPECT_EQ(v["list"].size(), 4u);
    EXPECT_TRUE(v["list"].at(0).isInteger());
    EXPECT_TRUE(v["list"].at(1).isString());
    EXPECT_TRUE(v["list"].at(2).isArray());
    EXPECT_TRUE(v["list"].at(3).isDictionary());
    EXPECT_DOUBLE_EQ(v["nested"]["deep"]["x"].doubleValue(), -0.5);
    // When a key appears twice the later value wins, here 2 over 1.
    EXPECT_EQ(v["dup"].integerValue(), 2);

    // Any value may stand at the top.
    EXPECT_EQ(*Json::parse("\"x\""), Value("x"));
    EXPECT_EQ(*Json::parse(" 7 "), Value(7));
    EXPECT_TRUE(Json::parse("null")->isNull());
}

TEST(Json, NumbersAtTheEdges) {
    EXPECT_EQ(Json::parse("9223372036854775807")->integerValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Json::parse("-9223372036854775808")->integerValue(), std::numeric_limits<std::int64_t>::min());
    // Past 64-bit integers the number is kept as a real rather than wrapped.
    auto big = Json::parse("9223372036854775808");
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->isReal());
    // This number is 2 to the power 63, one above the largest 64-bit integer, and a double holds
    // it exactly.
    EXPECT_DOUBLE_EQ(big->doubleValue(), 9223372036854775808.0);
    EXPECT_TRUE(Json::parse("123456789012345678901234567890")->isReal());
    std::string error;
    // 1e400 is beyond the largest double, about 1.8e308. It is refused with a message and does not
    // become infinity.
    EXPECT_FALSE(Json::parse("1e400", &error));
    EXPECT_NE(error.find("overflow"), std::string::npos) << error;
}

TEST(Json, MalformedInputIsAnError) {
    // The last three entries give their length because the plain constructor would stop at the
    // zero byte. The first of them would shrink to [1], which is valid, and the test would then
    // fail.
    const std::string cases[] = {
        "",
        "   ",
        "{",
        "}",
        "[1,]",
        "[1 2]",
        "{\"a\"}",
        "{\"a\":1,}",
        "{a:1}",
        "01",
        "tru",
        "\"abc",
        "[1] x",
        "NaN",
        "'a'",
        "\"\xff\"",
        "\"\\ud800\"",
        "\"\\x\"",
        "\"tab\there\"",
        "[\"a\"",
        "{\"a\":[}",
        std::string("[1]\0", 4),
        std::string("[1]\0[2]", 7),
        std::string("\"a\0b\"", 5),
    };
    for (const auto& text : cases) {
        std::string error;
        EXPECT_FALSE(Json::parse(text, &error)) << text;
        // Failure has two parts, an empty result and a message that explains it.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Json, NestingDepthIsLimited) {
    // Gives depth opening brackets and as many closing ones, so depth 3 is [[[]]] and is well
    // formed. A refusal can then be due to depth alone.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit is inclusive: the default depth itself passes and one level more does not.
    EXPECT_TRUE(Json::parse(nested(Json::kDefaultMaxDepth)));
    std::string error;
    EXPECT_FALSE(Json::parse(nested(Json::kDefaultMaxDepth + 1), &error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
    // A parser that recursed for each bracket without a limit could use up its stack on input like
    // this. Objects count towards the same limit, as the next input shows.
    EXPECT_FALSE(Json::parse(std::string(1000000, '['), &error));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(Json::parse(objects));
    EXPECT_FALSE(Json::parse(nested(3), nullptr, 2));
    EXPECT_TRUE(Json::parse(nested(2), nullptr, 2));
}

TEST(Json, WritesCompactAndPretty) {
    // Keys are listed out of order here and come out sorted, which gives the text a fixed form to
    // compare. Data is written as base64 and a date as its seconds, so both would read back as
    // plain text and a number. 1.0 keeps its decimal point and thus its kind.
    Value v = Value::dictionary({
        {"b", Value::array({true, nullptr, 2.5, 1.0, -3})},
        {"a", "x\"y\n中"},
        {"data", Data::fromString("hi!")},
        {"when", Date(1700000000.5)},
        {"empty", Value::dictionary()},
    });
    EXPECT_EQ(Json::write(v),
              R"({"a":"x\"y\n中","b":[true,null,2.5,1.0,-3],"data":"aGkh","empty":{},"when":1700000000.5})");
    EXPECT_EQ(Json::write(Value::dictionary({{"k", Value::array({1, "s"})}}), true),
              "{\n  \"k\": [\n    1,\n    \"s\"\n  ]\n}");
    EXPECT_EQ(Json::write(Value()), "null");
    // JSON has no notation for infinity, so null takes its place.
    EXPECT_EQ(Json::write(Value(std::numeric_limits<double>::infinity())), "null");
    // Malformed UTF-8 never makes the writer fail.
    EXPECT_EQ(Json::write(Value(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

TEST(Json, RoundTripKeepsKinds) {
    // The same ten appears as integer, real and text, since these are easily merged on the way
    // through text. Data and dates are left out because JSON has no kind of its own for them.
    Value v = Value::dictionary({
        {"int", 10},
        {"real", 10.0},
        {"string", "10"},
        {"flag", false},
        {"list", Value::array({Value(), 0.1, std::numeric_limits<std::int64_t>::min()})},
    });
    for (bool pretty : {false, true}) {
        auto back = Json::parse(Json::write(v, pretty));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        // Kinds are checked apart from equality, so the test does not depend on how == treats 10
        // and 10.0.
        EXPECT_TRUE((*back)["real"].isReal());
        EXPECT_TRUE((*back)["int"].isInteger());
    }
}
