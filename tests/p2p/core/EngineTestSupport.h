#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh data folder per case, the default settings and no status callback; everything is undone after.
class EngineFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return root + name; }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    static void WriteText(const std::string& path, const std::string& text);
    static std::vector<uint8_t> ReadBytes(const std::string& path);
    static std::string ReadText(const std::string& path);
    static bool Exists(const std::string& path);
    static long long SizeOf(const std::string& path);
    // Files in a folder whose names start with prefix.
    static std::vector<std::string> ListFolder(const std::string& folder);

    std::string root;  // ends in "/"
};
