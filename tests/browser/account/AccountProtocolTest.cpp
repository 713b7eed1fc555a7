// The pieces of the wire format: the signature, the escaped URL, the log-in cookies, the XML replies, the
// compressed database body and the backup "t" value.
#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include "browser/account/AccountActions.h"
#include "browser/account/BookmarkSyncActions.h"
#include "browser/account/WebServicesAction.h"
#include "platform/base/Compression.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;
using account_test::AccountFixture;

class AccountProtocolTest : public AccountFixture {};

TEST_F(AccountProtocolTest, SignatureIsTheDigestOfTheJoinedQueryAndTheKey) {
    // The digest input joins the name=value pairs with no separator and ends with the key, while
    // the URL joins the same pairs with "&" and puts sig last. The key is not an argument: the
    // fixture's SetUp stored it in the defaults.
    ServiceQuery query{
        {"from", "Rivuzad"}, {"is_keep_alive", "1"}, {"method", "UserIntf.getCaptcha"}, {"v", "1.0"}};
    // md5("from=Rivuzadis_keep_alive=1method=UserIntf.getCaptchav=1.0t3stk3y0aa"), computed by md5sum.
    EXPECT_EQ(signatureForQuery(query), "bd7dbdf100fbaf8aa6d9bbd8b4a3280a");
    EXPECT_EQ(signedServiceURL("http://h/intf.php?", query),
              "http://h/intf.php?from=Rivuzad&is_keep_alive=1&method=UserIntf.getCaptcha&v=1.0&sig="
              "bd7dbdf100fbaf8aa6d9bbd8b4a3280a");
}

// Typed text cannot add a query field, while the signature stays over the text as typed.
TEST_F(AccountProtocolTest, ATypedNameAddsNoParameter) {
    // Unescaped, the "&" would start a new field, the "#" would end the query and the "+" could be
    // read as a space.
    ServiceQuery query{{"password", "p"}, {"username", "a&x=y+1#%z 中"}, {"v", "1.0"}};
    auto url = signedServiceURL(accounts->serviceURL(), query);
    // Just the query is filled in, so the fake's own parser can decode the URL without an HTTP
    // exchange.
    fakes::HTTPRequest request;
    request.query = url.substr(url.find('?') + 1);
    auto items = request.queryItems();
    // Three fields and sig make four; a raw "&" in the name would split it and make five.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"username", "a&x=y+1#%z 中"}));
    EXPECT_EQ(items[3].second, signatureForQuery(query));
}

// Both cookies are needed, and T comes first in the result whatever their order in the header. A T
// after a comma counts, and a later T replaces an earlier one, so "T=first" gives way to
// "T=second". Q counts right after a ";" as in ";Q=q2", but not after "; " with a space, which is
// why the third row yields nothing.
TEST_F(AccountProtocolTest, CookieTable) {
    struct Case {
        const char* setCookie;
        std::optional<std::string> tq;
    } cases[] = {
        {"Q=q1; path=/; domain=.k.com, T=t1; path=/", "T=t1\nQ=q1"},
        {"T=first; path=/, T=second; path=/;Q=q2", "T=second\nQ=q2"},
        {"T=t1; path=/; Q=q1", std::nullopt},
        // Q after ", " is not at a piece's first character.
        {"a=b, Q=q1; T=t1", std::nullopt},
        {"Q=q1; path=/", std::nullopt},
        {"T=t1; path=/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCookies(c.setCookie), c.tq) << c.setCookie;
}

TEST_F(AccountProtocolTest, XMLReplies) {
    struct Case {
        std::string text;
        int resultNo;
        std::string message;
    } cases[] = {
        {"<r><errno>0</errno><user><qid>7</qid></user></r>", 0, ""},
        {"<r><errno>5001</errno><errmsg>wrong</errmsg></r>", 5001, "wrong"},
        {"", kResultRequestNotBuilt, ""},
        // Not well-formed: the parser's own error number is the result.
        {"not xml at all", XML_ERR_DOCUMENT_EMPTY, ""},
        {"<r><errno>1</errno>", XML_ERR_TAG_NOT_FINISHED, ""},
        // An external entity is neither fetched nor expanded.
        {"<!DOCTYPE r [<!ENTITY x SYSTEM "
         "\"http://127.0.0.1:9/x\">]><r><errno>3</errno><errmsg>&x;</errmsg></r>",
         3, ""},
    };
    for (const auto& c : cases) {
        // One number carries three kinds of outcome: the service's errno, the parser's error, or
        // the client's own constant when the text is empty.
        auto reply = readXMLReply(c.text);
        EXPECT_EQ(reply.resultNo, c.resultNo) << c.text;
        EXPECT_EQ(reply.errorMsg, c.message) << c.text;
    }
    // Nested elements are keyed by their path below the root, whose own name is left out.
    EXPECT_EQ(readXMLReply(cases[0].text).fields["user/qid"], "7");
    // The reply's text ends at its first zero byte.
    ServiceReply padded;
    padded.body = platform::Data::fromString(std::string("<r><errno>0</errno></r>\0trailing", 32));
    EXPECT_EQ(padded.text(), "<r><errno>0</errno></r>");
    EXPECT_EQ(readXMLReply(padded.text()).resultNo, 0);
    // For 5012 a fixed text replaces the service's "busy"; 5013 keeps the message that came with
    // it.
    EXPECT_EQ(WebTransitErrorFactory::errorMsgForErrorNumber(5012, "busy"), "网络繁忙，请稍候重试");
    EXPECT_EQ(WebTransitErrorFactory::errorMsgForErrorNumber(5013, "other"), "other");
}

TEST_F(AccountProtocolTest, DatabaseBodies) {
    // An empty file is the length alone.
    EXPECT_EQ(encodeDatabaseBody(platform::Data()).length(), 4u);
    // This file is the reference for the rest of the test: the variants below differ from its
    // encoded body in the declared length alone.
    auto file = account_test::makeDatabase(scratch(), {{1, 0, false, "a", "http://a"}});
    auto body = encodeDatabaseBody(file);
    ASSERT_GT(body.length(), 4u);
    // The length is stored low byte first: 12288 is 0x3000 and would be written 00 30 00 00. Three
    // bytes are enough here because the test file is far below 16 MiB.
    EXPECT_EQ(body.bytes()[0] | body.bytes()[1] << 8 | body.bytes()[2] << 16,
              static_cast<int>(file.length()));
    EXPECT_EQ(platform::Compression::decompress(body.bytes() + 4, body.length() - 4), file);
    EXPECT_EQ(decodeDatabaseBody(body.bytes(), body.length()), file);

    // Works on a copy and overwrites the four length bytes, leaving the compressed part as it was,
    // so a refusal can come from the length alone.
    auto withLength = [&](std::uint32_t length) {
        platform::Data changed = body;
        for (int i = 0; i < 4; ++i) changed.mutableBytes()[i] = static_cast<std::uint8_t>(length >> (8 * i));
        return changed;
    };
    std::string why;
    auto longer = withLength(static_cast<std::uint32_t>(file.length()) + 1);
    EXPECT_FALSE(decodeDatabaseBody(longer.bytes(), longer.length(), &why));
    // A length one too small must fail as well; otherwise a file cut by one byte would be
    // accepted.
    auto shorter = withLength(static_cast<std::uint32_t>(file.length()) - 1);
    EXPECT_FALSE(decodeDatabaseBody(shorter.bytes(), shorter.length()));
    auto huge = withLength(1u << 30);
    // The reason text shows that 1 GiB is refused by the limit and not by the comparison with the
    // unpacked size.
    EXPECT_FALSE(decodeDatabaseBody(huge.bytes(), huge.length(), &why));
    EXPECT_EQ(why, "declared length above the limit");
    // Three bytes cannot hold the four-byte length field.
    EXPECT_FALSE(decodeDatabaseBody(body.bytes(), 3));
}

TEST_F(AccountProtocolTest, BackupRequestValues) {
    // The input has the form parseCookies returns, T before Q; the value sent has Q first and ends
    // both lines with CRLF.
    EXPECT_EQ(backupTValue("T=t1\nQ=q1"), "Q=q1\r\nT=t1\r\n");
    // Numbers may arrive as text or as numbers, so "12" and 7 both have to convert.
    auto item = historyItemWithDictionary(platform::Value::dictionary({{"id", "12"},
                                                                       {"qid", 7},
                                                                       {"uploadtime", "1700000000"},
                                                                       {"src", 2},
                                                                       {"md5", "ab"},
                                                                       {"ip", "1.2.3.4"},
                                                                       {"cnt", platform::Value()}}));
    EXPECT_EQ(item.id, 12u);
    EXPECT_EQ(item.qid, 7u);
    EXPECT_EQ(item.uploadTime, 1700000000u);
    EXPECT_EQ(item.src, 2u);
    // A null count becomes -1, which keeps it apart from a real count of 0.
    EXPECT_EQ(item.cnt, -1);
}
