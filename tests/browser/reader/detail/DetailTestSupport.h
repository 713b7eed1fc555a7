#pragma once
// What the detail page tests share: parsed article texts in the reader's body font, a picture factory
// that records what it was asked for, and touches with a tap count.
#include <memory>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/detail/RSSArticleParser.h"
#include "browser/reader/detail/RSSColumnView.h"
#include "platform/ui/Touch.h"

struct RecordingFactory : browser::RSSColumnViewElementFactory {
    std::vector<std::pair<platform::Rect, std::string>> made;
    int released = 0;
    std::shared_ptr<platform::View> createImageViewWithFrame(const platform::Rect& frame,
                                                             const std::string& url) override {
        made.push_back({frame, url});
        return platform::View::create(frame);
    }
    void releaseImageView(const std::shared_ptr<platform::View>&) override { ++released; }
};

inline std::shared_ptr<browser::Article> detailArticle(
    const std::string& body, std::vector<std::pair<std::string, platform::Size>> pictures) {
    auto article = std::make_shared<browser::Article>();
    article->body = body;
    article->title = "A title";
    if (!pictures.empty()) {
        article->images = std::make_shared<browser::ArticleImageList>();
        for (auto& [url, size] : pictures)
            article->images->push_back(browser::ArticleImage::create(
                url, {static_cast<float>(size.width), static_cast<float>(size.height)}));
    }
    // Made as the reader makes its news items, which counts the usable pictures.
    return browser::Article::initWithRSSArticle(*article);
}

inline browser::RSSArticleParser bodyParser() {
    browser::RSSArticleParser p;
    p.fontNameArticle = "STHeitiSC-Light";
    p.fontSizeArticle = 18;
    p.linespace = 12;
    p.lineheadIndent = 36;
    return p;
}

// Paragraphs of Chinese text, `units` UTF-16 units in all (every character is one unit).
inline std::string chineseText(size_t units, size_t paragraph = 300) {
    static const char* const kWords[] = {"阅读", "文章", "图片", "新闻", "城市",
                                         "今天", "我们", "发展", "时间", "世界"};
    std::string out;
    for (size_t i = 0, inParagraph = 0; i < units; ++inParagraph) {
        if (inParagraph * 2 >= paragraph && i + 1 < units) {
            out += "。\n";
            i += 2;
            inParagraph = 0;
            continue;
        }
        if (i + 2 > units) {
            out += "。";
            ++i;
            continue;
        }
        out += kWords[(i / 2 * 7) % 10];
        i += 2;
    }
    return out;
}

inline platform::TouchSet tapsOf(int count) {
    auto touch = std::make_shared<platform::Touch>();
    touch->setTapCount(count);
    return {touch};
}
