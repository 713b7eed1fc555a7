#pragma once

#include <cstddef>
#include <string>

// The engine's folders. They are set at start (and the media folder by the facade) and read by every
// engine thread, so they are kept behind a lock and handed out as copies. Every folder ends in "/".
class EngineFolders {
public:
    // The data folder (a trailing "/" is added when missing); creates it and its "Data/" folder, and sets
    // the media folder to the data folder followed by "Media/". Answers -1 for an empty path.
    static int SetDataFolder(const std::string& path);
    static std::string CurrentRoot();  // the data folder
    static std::string TorrentPath();  // seeds and download-state files: the data folder + "Data/"
    static std::string MediaPath();    // the data files of tasks
    static void SetMediaPath(const std::string& path);
    static std::string ConfigFilePath();  // "VexoCfg.ini"
    static std::string TaskDbPath();      // "TaskCfg.info"
    static std::string LoginFilePath();   // "Playlist/udh.bin"
    // The engine's own temporary folder (ending in "/"); GetTempDirectory answers it once set.
    static void SetTempPath(const std::string& path);
    static std::string TempPath();
    // Forgets every folder (tests).
    static void Reset();
};

// File and folder functions shared by the engine.
int DeleteFileOrDirectory(const char* path);
int RemoveDirectoryTree(const char* path);
int CreateDirectoryPath(const char* path);
long long GetFileSizeByFd(int fd);
int CopyLocalFile(const char* source, const char* target, bool keepExisting);
// Copies source over target in 4096-byte blocks and removes source once the copy is whole; 0 or -1. Only
// files move: a folder answers -1 and stays where it is.
int MoveLocalFile(const char* source, const char* target);
// The home folder and the old installation's data folder, each with a trailing "/".
std::string GetHomeDirectory();
std::string GetOldDataDirectory();
// Writes the temporary folder with a trailing "/" and answers its length; 0 when size is below 6 or the
// folder does not fit.
int GetTempDirectory(int size, char* buffer);

// Writes all bytes to the descriptor, retrying after signals; false on any write error.
bool WriteAll(int fd, const char* data, size_t length);

// Replaces the file at path with the bytes, through a temporary file in the same folder and a rename,
// so a crash leaves the old or the new file. Answers 0, or -1 with the old file left as it was.
int WriteFileAtomically(const std::string& path, const void* data, size_t length);
