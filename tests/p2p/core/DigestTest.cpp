/*
 * Checks the SHA-1 and MD5 routines in three ways: against fixed vectors, against digests OpenSSL
 * computes in process, and against the openssl command line tool. The helpers turn digests into
 * hex text so that both sides can be compared as strings. Random inputs come from fixed seeds, so
 * a failure repeats on the next run. The streaming calls follow the order reset, input, result,
 * and the error code test pins down what happens when a caller leaves that order.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "p2p/core/MD5Checksum.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/Utility.h"

namespace {

// Feeds the same input repeat times into one context, so a long message needs no large buffer.
// HashToHex gives upper-case hex, which is why the expected SHA-1 strings are upper case.
std::string sha1Hex(const std::string& input, int repeat = 1) {
    Sha1Context context;
    Sha1Reset(&context);
    for (int i = 0; i < repeat; ++i) {
        EXPECT_EQ(Sha1Input(&context, reinterpret_cast<const uint8_t*>(input.data()),
                            static_cast<unsigned>(input.size())),
                  shaSuccess);
    }
    uint8_t digest[20];
    EXPECT_EQ(Sha1Result(&context, digest), shaSuccess);
    return HashToHex(digest);
}

// Returns lower-case hex for whichever digest OpenSSL knows by that name. EVP_Digest sets length,
// so SHA1 yields 40 characters and MD5 yields 32.
std::string openSslHex(const char* name, const std::vector<uint8_t>& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_get_digestbyname(name), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High four bits first: 0xA9 becomes "a9".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// The cast to unsigned char matters because toupper is undefined for negative char values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(Sha1Test, Rfc3174Vectors) {
    EXPECT_EQ(sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    // One million single-byte calls, so the context must carry a partly filled block from call to
    // call.
    EXPECT_EQ(sha1Hex("a", 1000000), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    // The input is exactly 64 bytes, one SHA-1 block, so ten rounds hash 640 bytes and each call
    // ends on a block boundary.
    EXPECT_EQ(sha1Hex("0123456701234567012345670123456701234567012345670123456701234567", 10),
              "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452");
}

TEST(Sha1Test, RandomBuffersInPiecesMatchOpenSsl) {
    std::mt19937 random(42);
    // 63, 64 and 65 sit around the 64-byte block size, where padding and buffering change. Size 0
    // skips the feeding loop, so the result is taken straight after a reset.
    for (size_t size : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{100000}}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        Sha1Context context;
        Sha1Reset(&context);
        // Feed in uneven pieces, as blocks arrive.
        for (size_t at = 0; at < size;) {
            // Pieces are 1 to 1000 bytes, capped by what is left, so the loop always advances and
            // ends exactly at size.
            size_t n = std::min<size_t>(size - at, 1 + random() % 1000);
            ASSERT_EQ(Sha1Input(&context, data.data() + at, static_cast<unsigned>(n)), shaSuccess);
            at += n;
        }
        uint8_t digest[20];
        ASSERT_EQ(Sha1Result(&context, digest), shaSuccess);
        EXPECT_EQ(HashToHex(digest), upper(openSslHex("SHA1", data))) << size;
        uint8_t once[20];
        // The one-shot call must agree with the piecewise digest of the same bytes.
        Sha1Digest(data.data(), data.size(), once);
        EXPECT_EQ(memcmp(once, digest, 20), 0);
    }
}

TEST(Sha1Test, MatchesTheOpenSslCommand) {
    std::vector<uint8_t> data(70000);
    std::mt19937 random(7);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    // mkstemp overwrites the X characters in place, so this must be a writable array.
    char path[] = "/tmp/p2pdigest-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    // With -r the tool prints the digest before the file name, so the first 40 characters of the
    // line are the hex.
    std::string command = std::string("openssl dgst -sha1 -r ") + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    char line[256] = {0};
    bool read = pipe && fgets(line, sizeof line, pipe);
    // pclose waits for the command to end, so the file is removed only after the tool is done with
    // it. Removing it before the skip check cleans up on both paths.
    if (pipe) pclose(pipe);
    unlink(path);
    if (!read) GTEST_SKIP() << "openssl command not available";
    uint8_t digest[20];
    Sha1Digest(data.data(), data.size(), digest);
    EXPECT_EQ(HashToHex(digest), upper(std::string(line, 40)));
}

TEST(Sha1Test, ErrorCodes) {
    uint8_t digest[20];
    memset(digest, 0xEE, sizeof digest);
    EXPECT_EQ(Sha1Input(nullptr, nullptr, 0), shaSuccess);  // length 0 first
    EXPECT_EQ(Sha1Input(nullptr, digest, 1), shaNull);
    EXPECT_EQ(Sha1Reset(nullptr), nullptr);
    EXPECT_EQ(Sha1ResetCode(nullptr), 1);

    Sha1Context context;
    EXPECT_EQ(Sha1ResetCode(&context), 0);
    // Null arguments are reported without spoiling the context: the "abc" input below still
    // succeeds, and its digest matches the one computed after a fresh reset at the end.
    EXPECT_EQ(Sha1Input(&context, nullptr, 3), shaNull);
    EXPECT_EQ(Sha1Result(&context, nullptr), shaNull);
    EXPECT_EQ(Sha1Input(&context, reinterpret_cast<const uint8_t*>("abc"), 3), shaSuccess);
    ASSERT_EQ(Sha1Result(&context, digest), shaSuccess);
    uint8_t again[20];
    ASSERT_EQ(Sha1Result(&context, again), shaSuccess);  // the same digest again
    EXPECT_EQ(memcmp(digest, again, 20), 0);

    // Input after a result puts the context into an error state that lasts: the next result and
    // input calls fail too, and the output buffer keeps its 0x55 fill.
    EXPECT_EQ(Sha1Input(&context, reinterpret_cast<const uint8_t*>("d"), 1), shaStateError);
    uint8_t untouched[20];
    memset(untouched, 0x55, sizeof untouched);
    EXPECT_EQ(Sha1Result(&context, untouched), shaStateError);
    EXPECT_EQ(untouched[0], 0x55);
    EXPECT_EQ(Sha1Input(&context, reinterpret_cast<const uint8_t*>("e"), 1), shaStateError);
    EXPECT_EQ(Sha1Reset(&context), &context);  // a reset makes it usable again
    EXPECT_EQ(Sha1Input(&context, reinterpret_cast<const uint8_t*>("abc"), 3), shaSuccess);
    EXPECT_EQ(Sha1Result(&context, again), shaSuccess);
    EXPECT_EQ(memcmp(digest, again, 20), 0);
}

TEST(Md5Test, Rfc1321VectorsAndOpenSsl) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // 32 hex digits plus the terminating zero that EXPECT_STREQ relies on.
        char out[33];
        GetBufferMd5(out, c.input, static_cast<unsigned>(strlen(c.input)));
        EXPECT_STREQ(out, c.digest) << c.input;
    }
    std::vector<uint8_t> data(12345);
    std::mt19937 random(3);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    char out[33];
    GetBufferMd5(out, data.data(), static_cast<unsigned>(data.size()));
    // GetBufferMd5 writes lower-case hex, so upper is not needed here.
    EXPECT_EQ(std::string(out), openSslHex("MD5", data));

    // "message digest" split into 4 and 10 bytes must give the same digest as the table entry,
    // which starts with f9 and ends with d0.
    CMD5Checksum md5;
    md5.Update("mess", 4);
    md5.Update("age digest", 10);
    uint8_t digest[16];
    md5.Final(digest);
    EXPECT_EQ(digest[0], 0xF9);
    EXPECT_EQ(digest[15], 0xD0);
}

}  // namespace
