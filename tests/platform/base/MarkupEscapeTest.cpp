#include <gtest/gtest.h>

#include "platform/base/MarkupEscape.h"

namespace platform {
namespace {

TEST(MarkupEscape, EscapesWhatMarkupReads) {
    EXPECT_EQ(escapeMarkup("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    // Already escaped text is escaped again: the result shows the text as it was.
    EXPECT_EQ(escapeMarkup("&amp;"), "&amp;amp;");
    // Other bytes, UTF-8 included, pass through.
    EXPECT_EQ(escapeMarkup("plain \xE4\xB8\xAD\n"), "plain \xE4\xB8\xAD\n");
    EXPECT_EQ(escapeMarkup(""), "");
}

}  // namespace
}  // namespace platform
