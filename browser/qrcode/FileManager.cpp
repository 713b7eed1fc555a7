/*
 * Keeps a single object that creates the QR picture's folder and knows the file's path. alloc and
 * sharedFileManager both take gLock and build through allocLocked, but where an object already
 * exists the first answers nullptr and the second hands out that object. The path is filled in by
 * init before the new object leaves the lock.
 */
#include "browser/qrcode/FileManager.h"

#include <mutex>

#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {

std::mutex gLock;
// The instance, kept in the registry so that a reset between tests forgets it.
struct Instance {
    std::shared_ptr<FileManager> manager;
};

std::shared_ptr<Instance> instance() { return platform::Singletons::get<Instance>(); }

}  // namespace

std::shared_ptr<FileManager> FileManager::alloc() {
    std::lock_guard lock(gLock);
    return allocLocked();
}

// Call with gLock held: a std::mutex must not be locked twice by one thread, so this never locks
// it itself.
std::shared_ptr<FileManager> FileManager::allocLocked() {
    auto slot = instance();
    if (slot->manager) {
        platform::log::error("FileManager: {}", kSecondInstanceMessage);
        return nullptr;
    }
    slot->manager = std::shared_ptr<FileManager>(new FileManager());
    slot->manager->init();
    return slot->manager;
}

std::shared_ptr<FileManager> FileManager::sharedFileManager() {
    std::lock_guard lock(gLock);
    if (auto existing = instance()->manager) return existing;
    return allocLocked();
}

void FileManager::init() {
    std::string folder = platform::FileManager::applicationSupportDirectory() + "/iPhoneTavrin";
    platform::log::info("\nDirectory: {}\n\n", folder);
    platform::FileManager::defaultManager()->createDirectoryAtPath(folder, true);
    _qRFile = folder + "/qR.png";
}

}  // namespace browser
