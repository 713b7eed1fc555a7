/*
 * Holds the in-memory state of bookmarks and folders and the links between them. A folder owns its
 * children through shared pointers while a child points back weakly, so parent and child do not
 * keep each other alive. The two directions are set by separate calls, and the stored parent id by
 * a third, so code that moves a component has to change all three. Objects come from the create()
 * functions, since the constructors are not public.
 */
#pragma once
// The bookmark tree: folders (composites) holding bookmarks and folders. Local components stay on the
// device; cloud components (ServerBookmark, ServerBookmarkComposite) belong to the signed-in account. The
// class alone decides the table a component is stored in, its flat list and whether a change is uploaded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"

namespace browser {

class BookmarkComposite;

class BookmarkComponent : public std::enable_shared_from_this<BookmarkComponent> {
public:
    virtual ~BookmarkComponent() = default;

    // Stays 0 until one is assigned, and the root folders keep that 0. The manager numbers local
    // and cloud components separately, so an id is unique only within its own list.
    std::int64_t bookmarkID() const { return _bookmarkID; }
    void setBookmarkID(std::int64_t id) { _bookmarkID = id; }
    // The parent's id as stored with the row; 0 stands for the root. It is kept apart from the
    // parent() link and may name a folder that was not found.
    std::int64_t parentID() const { return _parentID; }
    void setParentID(std::int64_t id) { _parentID = id; }
    const std::optional<platform::Date>& creationDate() const { return _creationDate; }
    void setCreationDate(std::optional<platform::Date> d) { _creationDate = d; }
    const std::optional<platform::Date>& modificationDate() const { return _modificationDate; }
    void setModificationDate(std::optional<platform::Date> d) { _modificationDate = d; }
    std::int64_t position() const { return _position; }
    void setPosition(std::int64_t p) { _position = p; }
    const std::string& title() const { return _title; }
    void setTitle(std::string t) { _title = std::move(t); }
    // Null for a root, a detached component or one whose folder no longer exists.
    std::shared_ptr<BookmarkComposite> parent() const { return _parent.lock(); }
    void setParent(const std::shared_ptr<BookmarkComposite>& p) { _parent = p; }
    bool isFolder() const { return _isFolder; }
    // A ServerBookmark or a ServerBookmarkComposite.
    virtual bool isCloud() const { return false; }
    // One line for logs.
    virtual std::string description() const = 0;

protected:
    // The flag must match the class: the manager casts to BookmarkComposite on isFolder() alone,
    // without a runtime check.
    explicit BookmarkComponent(bool folder) : _isFolder(folder) {}

private:
    std::int64_t _bookmarkID = 0;
    std::int64_t _parentID = 0;
    std::optional<platform::Date> _creationDate;
    std::optional<platform::Date> _modificationDate;
    std::int64_t _position = 0;
    std::string _title;
    std::weak_ptr<BookmarkComposite> _parent;
    bool _isFolder;
};

class AbstractBookmark : public BookmarkComponent {
public:
    const std::string& url() const { return _url; }
    void setUrl(std::string u) { _url = std::move(u); }
    std::string description() const override;

protected:
    AbstractBookmark() : BookmarkComponent(false) {}

private:
    std::string _url;
};

class LocalBookmark : public AbstractBookmark {
public:
    // The private constructor is out of reach of std::make_shared, hence the plain new.
    static std::shared_ptr<LocalBookmark> create() {
        return std::shared_ptr<LocalBookmark>(new LocalBookmark);
    }
    std::string description() const override;

private:
    LocalBookmark() = default;
};

class ServerBookmark : public AbstractBookmark {
public:
    static std::shared_ptr<ServerBookmark> create() {
        return std::shared_ptr<ServerBookmark>(new ServerBookmark);
    }
    bool isCloud() const override { return true; }
    // The account that created it in this run; not stored.
    const std::string& userName() const { return _userName; }
    void setUserName(std::string n) { _userName = std::move(n); }
    std::string description() const override;

private:
    ServerBookmark() = default;
    std::string _userName;
};

class BookmarkComposite : public BookmarkComponent {
public:
    static std::shared_ptr<BookmarkComposite> create() {
        return std::shared_ptr<BookmarkComposite>(new BookmarkComposite);
    }
    // In insertion order.
    const std::vector<std::shared_ptr<BookmarkComponent>>& children() const { return _children; }
    // The children by ascending position; equal positions keep insertion order.
    std::vector<std::shared_ptr<BookmarkComponent>> sortedChildren() const;
    // Appends without looking for duplicates and leaves the child's parent link and parent id
    // untouched.
    void addChildrenObject(const std::shared_ptr<BookmarkComponent>& child) { _children.push_back(child); }
    // Removes that object (identity).
    void removeChildrenObject(const std::shared_ptr<BookmarkComponent>& child);
    std::string description() const override;

protected:
    // Protected rather than private so that ServerBookmarkComposite can derive from it.
    BookmarkComposite() : BookmarkComponent(true) {}

private:
    std::vector<std::shared_ptr<BookmarkComponent>> _children;
};

// Passes the same isFolder() test and cast to BookmarkComposite as a local folder, so isCloud() is
// what tells them apart.
class ServerBookmarkComposite : public BookmarkComposite {
public:
    static std::shared_ptr<ServerBookmarkComposite> create() {
        return std::shared_ptr<ServerBookmarkComposite>(new ServerBookmarkComposite);
    }
    bool isCloud() const override { return true; }
    const std::string& userName() const { return _userName; }
    void setUserName(std::string n) { _userName = std::move(n); }
    std::string description() const override;

private:
    ServerBookmarkComposite() = default;
    std::string _userName;
};

}  // namespace browser
