#pragma once
// A picture reference of an article: its address ("*" marks a placeholder) and its size in pixels.
#include <memory>
#include <string>

namespace browser {

struct ArticleImageSize {
    float width = 0;
    float height = 0;
    friend bool operator==(const ArticleImageSize&, const ArticleImageSize&) = default;
};

class ArticleImage {
public:
    static std::shared_ptr<ArticleImage> create(std::string imgUrl, ArticleImageSize size) {
        return std::make_shared<ArticleImage>(std::move(imgUrl), size);
    }
    ArticleImage(std::string imgUrl, ArticleImageSize size) : _size(size), _imgUrl(std::move(imgUrl)) {}

    ArticleImageSize size() const { return _size; }
    void setSize(ArticleImageSize size) { _size = size; }
    const std::string& imgUrl() const { return _imgUrl; }
    void setImgUrl(std::string url) { _imgUrl = std::move(url); }

private:
    ArticleImageSize _size;
    std::string _imgUrl;
};

}  // namespace browser
