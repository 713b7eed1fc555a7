#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "platform/base/URL.h"

using platform::URL;
using platform::URLParts;
using platform::URLQueryItem;

TEST(URLTest, PartsOfAbsoluteUrls) {
    auto url = URL::URLWithString("https://user:pw@Example.com:8080/a/b%20c/file.tar.gz?x=1&y=2#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->path(), "/a/b c/file.tar.gz");
    EXPECT_EQ(url->percentEncodedPath(), "/a/b%20c/file.tar.gz");
    EXPECT_EQ(url->query(), "x=1&y=2");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "file.tar.gz");
    EXPECT_EQ(url->pathExtension(), "gz");
    EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"/", "a", "b c", "file.tar.gz"}));
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->absoluteString(), "https://user:pw@Example.com:8080/a/b%20c/file.tar.gz?x=1&y=2#frag");
}

TEST(URLTest, SchemeKeepsItsLetterCaseAndTextIsKeptExactly) {
    auto upper = URL::URLWithString("Oru://newtab");
    auto lower = URL::URLWithString("oru://newtab");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(upper->scheme(), "Oru");
    EXPECT_EQ(upper->host(), "newtab");
    EXPECT_EQ(upper->absoluteString(), "Oru://newtab");
    EXPECT_FALSE(*upper == *lower);
}

TEST(URLTest, OtherShapesOfReferences) {
    struct Case {
        std::string text;
        std::string scheme, host, path, query, resourceSpecifier;
        std::optional<int> port;
        bool authority;
    };
    const Case cases[] = {
        {"about:blank", "about", "", "blank", "", "blank", std::nullopt, false},
        {"mailto:a@b.com", "mailto", "", "a@b.com", "", "a@b.com", std::nullopt, false},
        {"http://[::1]:8080/x", "http", "::1", "/x", "", "//[::1]:8080/x", 8080, true},
        {"http://a:/p/", "http", "a", "/p", "", "//a:/p/", std::nullopt, true},
        {"http://host", "http", "host", "", "", "//host", std::nullopt, true},
        {"file:///tmp/a%20b.txt", "file", "", "/tmp/a b.txt", "", "///tmp/a%20b.txt", std::nullopt, true},
        {"www.x.com/a?b", "", "", "www.x.com/a", "b", "www.x.com/a?b", std::nullopt, false},
        {"//cdn.x.com/s.js", "", "cdn.x.com", "/s.js", "", "//cdn.x.com/s.js", std::nullopt, true},
        {"", "", "", "", "", "", std::nullopt, false},
        {"vexo://3%7Cname%7C", "vexo", "3%7Cname%7C", "", "", "//3%7Cname%7C", std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto url = URL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->resourceSpecifier(), c.resourceSpecifier) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->hasAuthority(), c.authority) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(URLTest, MalformedTextGivesNoUrl) {
    const std::string bad[] = {
        "http://a b.com/",        // blank
        "http://例子.com/",       // non-ASCII
        "http://x.com/%zz",       // malformed escape
        "http://x.com/100%",      // stray percent
        "http://x.com:80a/",      // port with a letter
        "http://x.com:99999/",    // port out of range
        "http://x.com:0000080/",  // too many digits
        "http://[::1/",           // unclosed literal
        "http://[]/",             // empty literal
        "http://[::1]x/",         // text after the literal
        "http://x.com/a#b#c",     // second "#"
        "http://x.com/a|b",       // "|" is not a URL character
        "http://x.com/[a]",       // brackets outside the host
        "http://a@b@c/",          // "@" in the user information
        "vexo://3|name|",
        std::string("http://x.com/\0", 14),
        "\"quoted\"",
    };
    for (const auto& text : bad) EXPECT_FALSE(URL::URLWithString(text)) << text;
}

TEST(URLTest, ResolvesRfc3986Examples) {
    auto base = URL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> examples[] = {
        // Normal examples (section 5.4.1).
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples (section 5.4.2).
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [ref, expected] : examples) {
        auto url = URL::URLWithString(ref, *base);
        ASSERT_TRUE(url) << ref;
        EXPECT_EQ(url->absoluteString(), expected) << ref;
    }
    // A base without a path, and a malformed reference.
    auto bare = URL::URLWithString("http://host");
    EXPECT_EQ(URL::URLWithString("x.png", *bare)->absoluteString(), "http://host/x.png");
    EXPECT_FALSE(URL::URLWithString("a b", *base));
}

TEST(URLTest, FileUrls) {
    URL url = URL::fileURLWithPath("/tmp/a b/中.txt");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/%E4%B8%AD.txt");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/tmp/a b/中.txt");
    EXPECT_EQ(url.lastPathComponent(), "中.txt");
    EXPECT_EQ(url.pathExtension(), "txt");
    EXPECT_EQ(URL::fileURLWithPath("/tmp/100%#?.txt").path(), "/tmp/100%#?.txt");
    EXPECT_EQ(URL::fileURLWithPath("/tmp/dir", true).absoluteString(), "file:///tmp/dir/");
    EXPECT_TRUE(URL::URLWithString("FILE:///x")->isFileURL());

    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(URL::fileURLWithPath("rel.txt").path(), std::string(cwd) + "/rel.txt");
}

TEST(URLTest, PathJoining) {
    struct Case {
        std::string base, component, expected;
        bool isDirectory;
    };
    const Case cases[] = {
        {"http://a/b", "c d", "http://a/b/c%20d", false},
        {"http://a/b/?q=1#f", "x.png", "http://a/b/x.png?q=1#f", false},
        {"http://a", "x", "http://a/x", false},
        {"file:///tmp/", "100%.txt", "file:///tmp/100%25.txt", false},
        {"file:///tmp", "/sub", "file:///tmp/sub/", true},
        {"file:///tmp", "a?b#c", "file:///tmp/a%3Fb%23c", false},
        {"", "a:b", "./a:b", false},  // not a scheme
        {"dir", "a:b", "dir/a:b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URL::URLWithString(c.base)
                      ->URLByAppendingPathComponent(c.component, c.isDirectory)
                      .absoluteString(),
                  c.expected);
    EXPECT_EQ(URL::URLWithString("file:///tmp/")->URLByAppendingPathComponent("100%.txt").lastPathComponent(),
              "100%.txt");
    EXPECT_EQ(URL::URLWithString("http://a/b/c?q")->URLByDeletingLastPathComponent().absoluteString(),
              "http://a/b/?q");
    EXPECT_EQ(URL::URLWithString("http://a/b/c/")->URLByDeletingLastPathComponent().absoluteString(),
              "http://a/b/");
    EXPECT_EQ(URL::URLWithString("http://a/")->lastPathComponent(), "/");
    EXPECT_EQ(URL::URLWithString("http://a/.hidden")->pathExtension(), "");
}

TEST(URLTest, QueryItemsInOrder) {
    auto url = URL::URLWithString("http://x/?b=2&a=1&empty=&flag&&d=%E4%B8%AD&e=x=y&f=%FF&g=a+b");
    ASSERT_TRUE(url);
    std::vector<URLQueryItem> expected = {
        {"b", "2"},  {"a", "1"},   {"empty", ""}, {"flag", std::nullopt},
        {"d", "中"}, {"e", "x=y"}, {"f", "%FF"},  {"g", "a+b"},
    };
    EXPECT_EQ(url->queryItems(), expected);
    EXPECT_TRUE(URL::URLWithString("http://x/")->queryItems().empty());
    EXPECT_TRUE(URL::URLWithString("http://x/?")->hasQuery());
}

TEST(URLTest, BuildsFromParts) {
    URLParts parts;
    parts.scheme = "http";
    parts.user = "me";
    parts.password = "p w";
    parts.host = "example.com";
    parts.port = 8080;
    parts.path = "dir/a b.html";
    parts.query = "q=中&x=%20";
    parts.fragment = "top";
    auto url = URL::URLWithParts(parts);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://me:p%20w@example.com:8080/dir/a%20b.html?q=%E4%B8%AD&x=%20#top");
    EXPECT_EQ(url->path(), "/dir/a b.html");

    URLParts v6;
    v6.scheme = "http";
    v6.host = "::1";
    v6.path = "/x";
    EXPECT_EQ(URL::URLWithParts(v6)->absoluteString(), "http://[::1]/x");
    EXPECT_EQ(URL::URLWithParts(v6)->host(), "::1");

    URLParts bad = v6;
    bad.scheme = "1x";
    EXPECT_FALSE(URL::URLWithParts(bad));
    bad = v6;
    bad.port = 70000;
    EXPECT_FALSE(URL::URLWithParts(bad));
    bad = v6;
    bad.path = "/%zz";
    EXPECT_FALSE(URL::URLWithParts(bad));
    URLParts noHost;
    noHost.scheme = "http";
    noHost.port = 80;
    EXPECT_FALSE(URL::URLWithParts(noHost));
    URLParts about;
    about.scheme = "about";
    about.path = "blank";
    EXPECT_EQ(URL::URLWithParts(about)->absoluteString(), "about:blank");
}
