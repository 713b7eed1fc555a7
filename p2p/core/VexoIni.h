#pragma once

#include <string>

// The engine's small ini dialect. The reader compares section and key names with case and knows no
// comments; the writer ignores case and treats "//" as the start of a comment. Writers replace the file
// atomically and are serialised within the process, so two concurrent writes both land.
int VexoGetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* out,
                                int outSize, const char* path);
int VexoGetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);
// 1 when the file was rewritten; 0 when it cannot be read or written, or when a name or the value holds a
// line break (or the section a "]", or the key a "="), which would change other lines of the file.
int VexoWritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);
void VexoTrimLeft(char* text, const char* characters);
void VexoTrimRight(char* text, const char* characters);

// A thin holder of an ini file's path.
class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(const char* path);
    virtual ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    void SetPath(const char* path);
    const char* GetPath() const { return m_path; }
    int GetString(const char* section, const char* key, char* out, int size);
    int GetInt(const char* section, const char* key, int defaultValue);
    int WriteString(const char* section, const char* key, const char* value);

private:
    char* m_path = nullptr;
};
