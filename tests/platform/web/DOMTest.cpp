// The document tree without a view: parsing outside markup, selectors and tree edits, including bad and
// hostile input.
#include <gtest/gtest.h>

#include "platform/web/DOM.h"

using namespace platform;

namespace {

// Feeds the document tree markup or direct edits and checks what it hands back: serialized markup,
// match counts, resolved addresses or whether an edit was accepted. Each test builds its own
// Document, either parsed with a page address or created empty with a body ready to append to.
// Refused input shows as a false result or zero matches.
TEST(DOMTest, BrokenMarkupIsRepaired) {
    struct Case {
        const char* html;
        const char* bodyHTML;
    } cases[] = {
        {"", ""},
        {"plain text", "<p>plain text</p>"},
        {"<p>one<p>two", "<p>one</p><p>two</p>"},
        {"<div><span>unclosed</div>", "<div><span>unclosed</span></div>"},
        {"<b><i>mis</b>nested</i>", "<b><i>mis</i></b>nested"},
        {"<a href='x'>link", "<a href=\"x\">link</a>"},
        {"<p>x</p><script>if (a < b && c > d) {}</script>",
         "<p>x</p><script>if (a < b && c > d) {}</script>"},
        {"<p title='a \"q\" &amp; b'>t</p>", "<p title=\"a &quot;q&quot; &amp; b\">t</p>"},
        {"\x01\x02<p>\xff\xfe</p>", nullptr},
    };
    for (const auto& c : cases) {
        auto doc = Document::parseHTML(c.html, "http://x.test/");
        ASSERT_TRUE(doc->documentElement()) << c.html;
        ASSERT_TRUE(doc->head()) << c.html;
        ASSERT_TRUE(doc->body()) << c.html;
        // A null expectation skips the comparison: for control bytes and invalid UTF-8 only the
        // presence of the html, head and body elements is checked.
        if (c.bodyHTML) {
            EXPECT_EQ(doc->body()->innerHTML(), c.bodyHTML) << c.html;
        }
    }
}

TEST(DOMTest, DeepAndLargeInputStaysSafe) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    auto doc = Document::parseHTML(deep + "x", "http://x.test/");
    ASSERT_TRUE(doc->body());
    // Serializing has to survive the nesting as well. Only non-empty output is required, so the
    // number of levels the parser keeps stays open.
    EXPECT_FALSE(doc->body()->outerHTML().empty());

    // A script-built chain cannot grow past the depth limit.
    auto built = Document::create();
    Node* parent = built->body();
    bool refused = false;
    // Each accepted child becomes the next parent, so the chain gains one level per turn; the
    // limit must refuse before 5000 levels.
    for (int i = 0; i < 5000 && !refused; ++i) {
        Node* child = built->createElement("div");
        if (!parent->appendChild(child))
            refused = true;
        else
            parent = child;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(built->documentElement()->outerHTML().empty());
}

TEST(DOMTest, TreeEditsRefuseCycles) {
    auto doc = Document::create();
    Node* a = doc->createElement("div");
    Node* b = doc->createElement("div");
    ASSERT_TRUE(doc->body()->appendChild(a));
    ASSERT_TRUE(a->appendChild(b));
    // b already sits inside a, so accepting this would make a its own ancestor.
    EXPECT_FALSE(b->appendChild(a));
    EXPECT_FALSE(a->appendChild(a));
    // b is a grandchild of the body, and removeChild takes direct children only.
    EXPECT_FALSE(doc->body()->removeChild(b));
    EXPECT_TRUE(doc->body()->appendChild(b));  // moves it
    EXPECT_EQ(a->childNodes().size(), 0u);
    EXPECT_EQ(b->parentNode(), doc->body());
    auto other = Document::create();
    EXPECT_FALSE(other->body()->appendChild(a));
}

TEST(DOMTest, SelectorsMatchAndBadOnesMatchNothing) {
    auto doc = Document::parseHTML(
        "<div id=a class='x y'><p class=x>1</p><span data-k='v1'>2</span></div>"
        "<p>3</p><a href='http://e.com/f.mp4'>4</a>",
        "http://x.test/");
    // The "*" count covers html, head and body besides the five elements written in the markup: 3
    // + 5 = 8.
    struct Case {
        const char* selector;
        std::size_t count;
    } cases[] = {
        {"p", 2},
        {"div p", 1},
        {"#a > .x", 1},
        {".x.y", 1},
        {"[data-k]", 1},
        {"[data-k=v1]", 1},
        {"[data-k='v2']", 0},
        {"a[href$='.mp4']", 1},
        {"a[href^=http]", 1},
        {"p, span", 3},
        {"*", 8},
        {"div>span", 1},
        {"", 0},
        {"p[", 0},
        {"##", 0},
        {"p + span", 0},
        {":hover", 0},
        {"[x='unterminated]", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(doc->querySelectorAll(c.selector).size(), c.count) << c.selector;
}

TEST(DOMTest, URLsResolveAgainstTheBaseElement) {
    auto doc = Document::parseHTML("<head><base href='http://cdn.test/assets/'></head><body></body>",
                                   "http://x.test/page.html");
    EXPECT_EQ(doc->resolveURL("img/a.png"), "http://cdn.test/assets/img/a.png");
    EXPECT_EQ(doc->resolveURL("  /root.js "), "http://cdn.test/root.js");
    EXPECT_EQ(doc->resolveURL("//other.test/x"), "http://other.test/x");
    // Inner spaces are percent-encoded, while the outer ones above are trimmed.
    EXPECT_EQ(doc->resolveURL("a b.png"), "http://cdn.test/assets/a%20b.png");
}

}  // namespace
