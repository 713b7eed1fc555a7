#pragma once
// A node of the component's files tree: a name, its id (unique in the tree) and its parent's id.
#include <memory>
#include <string>

namespace vexo {

class VXFileNode {
public:
    virtual ~VXFileNode() = default;
    virtual std::string name() const = 0;
    virtual void setName(std::string name) = 0;
    virtual std::string ID() const = 0;
    virtual void setID(std::string id) = 0;
    virtual std::string parentID() const = 0;
    virtual void setParentID(std::string id) = 0;
};

class VXRootNode : public VXFileNode {
public:
    // The root node: name "root", id "/", no parent ("").
    VXRootNode() = default;
    static std::shared_ptr<VXRootNode> rootNodeWithID(std::string id, std::string name, std::string parentID);

    std::string name() const override { return _name; }
    void setName(std::string name) override { _name = std::move(name); }
    std::string ID() const override { return _ID; }
    void setID(std::string id) override { _ID = std::move(id); }
    std::string parentID() const override { return _parentID; }
    void setParentID(std::string id) override { _parentID = std::move(id); }

private:
    std::string _name = "root";
    std::string _ID = "/";
    std::string _parentID;
};

}  // namespace vexo
