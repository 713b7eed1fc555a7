#pragma once
// The component's texts: fixed texts, and texts looked up by key in the package's table
// "LocalString_zh-Hans.plist" (read once, by the one shared instance). A module adds its own texts in a
// subclass: fixed ones, and ones that call localString with a key.
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Value.h"

namespace vexo {

class VXText {
public:
    // The one instance, made on first use (it reads the table then). Reset with the singletons.
    static std::shared_ptr<VXText> sharedVXText();

    // The text table (a dictionary; null when there is none).
    platform::Value languageDict() const;
    void setLanguageDict(platform::Value table);

    // The text stored under the key; the key itself when the table lacks it or there is no table.
    static std::string localString(const std::string& key);

    static std::string done() { return "完成"; }
    static std::string save() { return "保存"; }
    static std::string cancel() { return "取消"; }
    static std::string back() { return "返回"; }
    static std::string edit() { return "编辑"; }
    static std::string refreshFailed() { return "刷新失败!"; }
    static std::string refreshSuccess() { return "刷新成功!"; }
    static std::string refreshNoContentUpdate() { return "刷新成功, 无可更新内容!"; }
    static std::string deleteSuccess() { return "删除成功!"; }
    static std::string deleteFail() { return "删除失败!"; }
    // The text for "delete" (the word itself is reserved in C++).
    static std::string deleteText() { return "删除"; }
    static std::string addSuccess() { return "添加成功"; }
    static std::string failed() { return "失败"; }
    static std::string success() { return "成功"; }
    static std::string deletingSomething() { return "正在删除"; }
    static std::string deleting() { return "正在删除..."; }
    static std::string addCloudStore() { return "添加云寄存"; }
    static std::string adding() { return "正在添加..."; }
    static std::string exit() { return "退出"; }

    VXText();

private:
    mutable std::mutex _mutex;
    platform::Value _languageDict;
};

// VXText::localString of the key.
std::string VXLocalizedString(const std::string& key);

}  // namespace vexo
