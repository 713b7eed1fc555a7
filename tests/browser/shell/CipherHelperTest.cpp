// The string scrambler: the substitution round trip and the hidden-name transform.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "browser/shell/CipherHelper.h"

using browser::CipherHelper;

namespace {

// Checks two pairs of inverse operations: encodeString and decodeString, which return new strings,
// and encrypt and decrypt, which rewrite a zero-terminated buffer in place. The tests rely on
// round trips and on properties of the scrambled form, such as its length and character class.
// Since the stored form is measured and read back as a C string, a zero byte inside it would cut
// the name short.
TEST(CipherHelperTest, EveryPrintableAndControlCharacterRoundTrips) {
    std::string all;
    for (int c = 1; c < 128; ++c) all += static_cast<char>(c);
    std::string scrambled = CipherHelper::encodeString(all);
    EXPECT_NE(scrambled, all);
    EXPECT_EQ(CipherHelper::decodeString(scrambled), all);
    for (int c = 1; c < 128; ++c) {
        std::string one(1, static_cast<char>(c));
        EXPECT_EQ(CipherHelper::decodeString(CipherHelper::encodeString(one)), one) << c;
    }
    EXPECT_EQ(CipherHelper::encodeString(""), "");
    EXPECT_EQ(CipherHelper::decodeString(""), "");
}

TEST(CipherHelperTest, IdentifiersStayLettersAndDigits) {
    std::string id = "0123456789abcdefABCDEF-xyz";
    std::string scrambled = CipherHelper::encodeString(id.substr(0, 22));
    // The 22 characters are the ten digits, a to f and A to F; the hyphen at index 22 falls
    // outside the substring.
    ASSERT_EQ(scrambled.size(), 22u);
    for (char c : scrambled) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    // A character that scrambles to a blank travels as "%20".
    std::string withBlank;
    // Searches the printable range for the character that encodes to "%20", so the test need not
    // hard-code a detail of the substitution table.
    for (int c = 32; c < 127; ++c)
        if (CipherHelper::encodeString(std::string(1, static_cast<char>(c))) == "%20")
            withBlank = std::string(1, static_cast<char>(c));
    ASSERT_FALSE(withBlank.empty());
    EXPECT_EQ(CipherHelper::decodeString("%20"), withBlank);
}

TEST(CipherHelperTest, HiddenNamesAreStoredScrambledAndRestored) {
    std::vector<char> empty{'\0'};
    EXPECT_TRUE(CipherHelper::decrypt(empty.data()));
    EXPECT_EQ(empty[0], '\0');

    for (const char* name :
         {"_documentView", "webView:didClearWindowObject:forFrame:", "scrollView", "setTileUpdates:", "x"}) {
        // The extra byte copies the terminator, and the copy is writable, which encrypt needs
        // because it changes its argument.
        std::vector<char> stored(name, name + std::strlen(name) + 1);
        CipherHelper::encrypt(stored.data());
        ASSERT_EQ(std::strlen(stored.data()), std::strlen(name)) << name;  // no zero byte inside
        EXPECT_NE(std::string(stored.data()), name);
        std::string before(stored.data());
        EXPECT_EQ(CipherHelper::getDataFormArray(stored.data()), name);
        // The repeated call would give a different result if the first one had decoded the buffer
        // in place.
        EXPECT_EQ(CipherHelper::getDataFormArray(stored.data()), name);
        EXPECT_EQ(std::string(stored.data()), before);  // the stored bytes are not changed
    }
}

TEST(CipherHelperTest, NoPrintableNameStoresAZeroByte) {
    // Repeating one character over lengths 1 to 80 puts each printable character at each index
    // from 0 to 79, so a result that depends on position is covered too.
    for (std::size_t n = 1; n <= 80; ++n) {
        for (int c = 32; c < 127; ++c) {
            std::vector<char> stored(n, static_cast<char>(c));
            stored.push_back('\0');
            CipherHelper::encrypt(stored.data());
            // This must hold before decrypt runs, as a zero byte inside would end the string early
            // for a reader that stops at the terminator.
            ASSERT_EQ(std::strlen(stored.data()), n) << "length " << n << ", character " << c;
            CipherHelper::decrypt(stored.data());
            ASSERT_EQ(std::string(stored.data()), std::string(n, static_cast<char>(c)));
        }
    }
}

}  // namespace
