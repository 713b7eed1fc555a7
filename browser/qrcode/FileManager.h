#pragma once
// Names the folder and file for generated QR pictures: "qR.png" in "<application support>/iPhoneTavrin".
// One instance per process; a second creation is refused.
#include <memory>
#include <string>

namespace browser {

class FileManager {
public:
    static constexpr const char* kSecondInstanceMessage =
        "Attempted to allocate a second instance of a singleton.";

    static std::shared_ptr<FileManager> sharedFileManager();
    // The one instance on first call; nullptr (and the message logged) once an instance exists.
    static std::shared_ptr<FileManager> alloc();

    const std::string& qRFile() const { return _qRFile; }
    void setQRFile(const std::string& path) { _qRFile = path; }

private:
    FileManager() = default;
    static std::shared_ptr<FileManager> allocLocked();
    void init();
    std::string _qRFile;
};

}  // namespace browser
