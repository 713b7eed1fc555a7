/*
 * Pins down the INI reader and writer, the CIniFile wrapper around them and LoadConfigFile, which
 * keeps the engine's configuration in such a file. The reader and writer cases are mainly tables
 * whose rows write a small file, make one call and compare the value read or the whole text left
 * behind. The configuration cases load the same path twice, so that what the first start stores is
 * what the second must find. A lock-dependent case lets several threads write to one file.
 */
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoIni.h"
#include "tests/p2p/core/EngineTestSupport.h"
#include "tests/p2p/fakes/RecordingServices.h"

namespace {

using IniFile = EngineFolderTest;

// The buffer is filled beforehand and no default is given, so a key that is not found yields
// <untouched>. The angle brackets mark a result of 0 and keep it apart from a real value.
std::string readKey(const std::string& path, const char* section, const char* key) {
    char out[256] = "untouched";
    int n = VexoGetPrivateProfileString(section, key, nullptr, out, sizeof out, path.c_str());
    return n > 0 ? std::string(out) : "<" + std::string(out) + ">";
}

TEST_F(IniFile, ReaderCases) {
    // A value ends at a semicolon, a comma or a second equals sign, and blanks around it are
    // dropped: one=two gives one. The reader matches section and key names by case. A line with an
    // empty value does not end the search, so key=later is found behind it.
    struct Case {
        const char* content;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"[GLOBALINFO]\nspeedlimit = 5;\n", "GLOBALINFO", "speedlimit", "5"},
        {"  [GLOBALINFO]  \n\tspeedlimit\t=\t7 ,\r\n", "GLOBALINFO", "speedlimit", "7"},
        {"[A]\nkey=one=two\n", "A", "key", "one"},
        {"[globalinfo]\nspeedlimit=5\n", "GLOBALINFO", "speedlimit", "<untouched>"},
        {"[A]\nKey=1\n", "A", "key", "<untouched>"},
        {"[A]\nkey=\nkey=later\n", "A", "key", "later"},
        {"[A]\nother=1\n[B]\nkey=2\n", "A", "key", "<untouched>"},
        {"[B]\nkey=2\n[A]\nkey=3\n", "A", "key", "3"},
    };
    for (const Case& c : cases) {
        WriteText(Path("t.ini"), c.content);
        EXPECT_EQ(readKey(Path("t.ini"), c.section, c.key), c.expected) << c.content;
    }
    char out[4] = "xx";
    WriteText(Path("t.ini"), "[A]\nkey=abcdef\n");
    // Four bytes hold three characters and the terminator, so abcdef is cut to abc and the result
    // is the 3 characters stored.
    EXPECT_EQ(VexoGetPrivateProfileString("A", "key", nullptr, out, sizeof out, Path("t.ini").c_str()), 3);
    EXPECT_STREQ(out, "abc");
    // The default is copied and cut in the same way, but the result is 0, which tells a default
    // from a value found.
    EXPECT_EQ(VexoGetPrivateProfileString("A", "none", "dflt", out, sizeof out, Path("t.ini").c_str()), 0);
    EXPECT_STREQ(out, "dfl");
    strcpy(out, "zz");
    EXPECT_EQ(VexoGetPrivateProfileString("A", "key", "dflt", out, sizeof out, Path("missing.ini").c_str()),
              0);
    EXPECT_STREQ(out, "zz");  // no file: the buffer stays as it was

    WriteText(Path("t.ini"), "[A]\nneg=-1\nnum=42abc\nword=abc\n");
    // Digits are read up to the first other character, so 42abc gives 42 and a word gives 0. The
    // default 9 is returned only for a key missing from an existing file; a missing file gives 0.
    EXPECT_EQ(VexoGetPrivateProfileInt("A", "neg", 9, Path("t.ini").c_str()), -1);
    EXPECT_EQ(VexoGetPrivateProfileInt("A", "num", 9, Path("t.ini").c_str()), 42);
    EXPECT_EQ(VexoGetPrivateProfileInt("A", "word", 9, Path("t.ini").c_str()), 0);
    EXPECT_EQ(VexoGetPrivateProfileInt("A", "absent", 9, Path("t.ini").c_str()), 9);
    EXPECT_EQ(VexoGetPrivateProfileInt("A", "absent", 9, Path("missing.ini").c_str()), 0);
}

TEST_F(IniFile, WriterCases) {
    // A new key goes at the end of its section, and a last line without a line break gets one
    // first. A replaced line loses its trailing comment, while a line that is commented out is no
    // match. Unlike the reader, the writer ignores case: SPEEDLIMIT=1 becomes speedlimit=4, and
    // the section line keeps its spelling.
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"[VEXOTERMINAL]\nprotocol=3\n[GLOBALINFO]\nloglevel=0\n", "VEXOTERMINAL", "mediapath", "/m/",
         "[VEXOTERMINAL]\nprotocol=3\nmediapath=/m/\n[GLOBALINFO]\nloglevel=0\n"},
        {"; head\n[A]\n\nkey=1 // old comment\nnext=2\n", "A", "key", "9", "; head\n[A]\n\nkey=9\nnext=2\n"},
        {"[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"[A]\nx=1", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
        {"[globalinfo]\nSPEEDLIMIT=1\n", "GLOBALINFO", "speedlimit", "4", "[globalinfo]\nspeedlimit=4\n"},
        {"", "S", "k", "v", "[S]\nk=v\n"},
        {"[A]\n// k=1\nk=2\n", "A", "k", "3", "[A]\n// k=1\nk=3\n"},
    };
    for (const Case& c : cases) {
        WriteText(Path("w.ini"), c.before);
        EXPECT_EQ(VexoWritePrivateProfileString(c.section, c.key, c.value, Path("w.ini").c_str()), 1);
        EXPECT_EQ(ReadText(Path("w.ini")), c.after) << c.before;
    }
    // A value with a line break would add lines of its own: refused, file unchanged.
    WriteText(Path("w.ini"), "[A]\nk=1\n");
    EXPECT_EQ(VexoWritePrivateProfileString("A", "k", "2\n[B]\nx=1", Path("w.ini").c_str()), 0);
    EXPECT_EQ(ReadText(Path("w.ini")), "[A]\nk=1\n");
    // The writer creates a missing file but not a missing folder.
    EXPECT_EQ(VexoWritePrivateProfileString("A", "k", "1", Path("no/folder/w.ini").c_str()), 0);

    CIniFile ini;
    EXPECT_EQ(ini.WriteString("A", "k", "v"), 0);  // no path yet
    ini.SetPath(Path("c.ini").c_str());
    ini.SetPath(nullptr);  // ignored
    EXPECT_EQ(ini.WriteString("A", "k", "v"), 1);
    char out[16] = {0};
    // The 1 is the length of v. It also shows that the nullptr did not replace the path set
    // before.
    EXPECT_EQ(ini.GetString("A", "k", out, sizeof out), 1);
    EXPECT_EQ(ini.GetInt("A", "missing", 5), 5);
}

TEST_F(IniFile, ConcurrentWritersLoseNoUpdate) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // A write must carry over the other lines of the file, so two overlapping writers without
        // a common lock would drop each other's keys. No key is shared between threads, so all 4 x
        // 25 = 100 must be there at the end.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                VexoWritePrivateProfileString("S", key.c_str(), std::to_string(i).c_str(),
                                              Path("c.ini").c_str());
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            // The threads write 0 to 24, so the default -5 cannot pass for a stored value.
            EXPECT_EQ(VexoGetPrivateProfileInt("S", key.c_str(), -5, Path("c.ini").c_str()), i) << key;
        }
    }
}

TEST_F(IniFile, FirstStartWritesTheDefaultsAndSecondStartKeepsThem) {
    std::string path = Path("engine/VexoCfg.ini");
    std::string data = Path("engine/");
    EngineConfig first;
    ASSERT_EQ(LoadConfigFile(path, data, 1000, &first), 0);
    EXPECT_EQ(first.speedLimit, 10);
    EXPECT_EQ(first.peersLimit, 20);
    EXPECT_EQ(first.seedsLimit, 25);
    EXPECT_EQ(first.httpPort, 8032);
    EXPECT_EQ(first.protocol, 3);
    EXPECT_FALSE(first.hasPeerId);
    // The port is not fixed while setlistenport is 0, so only its range can be checked.
    EXPECT_GE(first.listenPort, 4096);
    EXPECT_LE(first.listenPort, 8191);
    EXPECT_EQ(GetDownloadPacing(), 0);  // level 10: no limit
    struct Key {
        const char* section;
        const char* key;
        const char* value;
    } written[] = {
        {"VEXOTERMINAL", "protocol", "3"},      {"VEXOTERMINAL", "udponly", "0"},
        {"VEXOTERMINAL", "setlistenport", "0"}, {"VEXOTERMINAL", "enabledeltask", "0"},
        {"VEXOTERMINAL", "minvalue", "0"},      {"GLOBALINFO", "loglevel", "0"},
        {"GLOBALINFO", "speedlimit", "10"},     {"GLOBALINFO", "uploadlimit", "0"},
        {"GLOBALINFO", "peerslmt", "20"},       {"GLOBALINFO", "seedslmt", "25"},
        {"GLOBALINFO", "httpport", "8032"},     {"GLOBALINFO", "httplimited", "0"},
        {"GLOBALINFO", "outdebuginfo", "0"},    {"GLOBALINFO", "starttime", "1000"},
    };
    for (const Key& k : written) EXPECT_EQ(readKey(path, k.section, k.key), k.value) << k.key;
    EXPECT_EQ(readKey(path, "VEXOTERMINAL", "mediapath"), data + "Media/");
    // Not every key gets a default: this one stays out of the file.
    EXPECT_EQ(readKey(path, "VEXOTERMINAL", "keepterminal"), "<untouched>");

    // The second start reads what the first wrote; only the start time changes.
    VexoWritePrivateProfileString("GLOBALINFO", "speedlimit", "3", path.c_str());
    // The listenport value below is set together with this switch, which the first start left at
    // 0.
    VexoWritePrivateProfileString("VEXOTERMINAL", "setlistenport", "1", path.c_str());
    VexoWritePrivateProfileString("VEXOTERMINAL", "listenport", "6001", path.c_str());
    // Taken after the edits above, so that a difference can come only from the second start.
    std::string before = ReadText(path);
    EngineConfig second;
    ASSERT_EQ(LoadConfigFile(path, data, 2000, &second), 0);
    EXPECT_EQ(second.speedLimit, 3);
    EXPECT_EQ(second.listenPort, 6001);
    EXPECT_EQ(GetDownloadPacing(), 60);
    std::string after = ReadText(path);
    // 1000 and 2000 have the same number of digits, so the size changes if the second start adds
    // or drops a key.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after.find("starttime=2000"), std::string::npos);
}

TEST_F(IniFile, PeerIdIsStoredTransformedAndReadBack) {
    // Lives to the end of the case, so the fake services are installed during both loads.
    RecordingServices services;
    std::string path = Path("engine/VexoCfg.ini");
    WriteText(path, "[VEXOTERMINAL]\nPeerID=-VX-0123456789abcdef\n");
    EngineConfig first;
    ASSERT_EQ(LoadConfigFile(path, Path("engine/"), 1, &first), 0);
    ASSERT_TRUE(first.hasPeerId);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first.peerId), 20), "-VX-0123456789abcdef");
    EXPECT_EQ(readKey(path, "VEXOTERMINAL", "PeerID"), "<untouched>");  // written back empty
    std::string stored = readKey(path, "VEXOTERMINAL", "UserID");
    // Two characters for each of the 20 bytes of the ID.
    ASSERT_EQ(stored.size(), 40u);
    EXPECT_NE(stored, HashToHex(first.peerId));  // not kept in the clear

    EngineConfig second;
    // PeerID is empty by now, so the ID has to come from UserID. Equal bytes show that the
    // transformation can be undone.
    ASSERT_EQ(LoadConfigFile(path, Path("engine/"), 2, &second), 0);
    ASSERT_TRUE(second.hasPeerId);
    EXPECT_EQ(memcmp(second.peerId, first.peerId, 20), 0);
}

}  // namespace
