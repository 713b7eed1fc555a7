#pragma once

#include <gtest/gtest.h>

#include <string>

// A fresh engine data folder per case with the default settings; removed afterwards.
class SeedFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void WriteText(const std::string& path, const std::string& bytes);
    static std::string ReadText(const std::string& path);
    static bool Exists(const std::string& path);

    std::string root;  // ends in "/"
};
