// A zero-filled table of slots and a temporary folder for the series of one test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "marbeck.h"

namespace marbeck_test {

// The file's bytes; empty when there is no such file or it is not a file.
inline std::string ReadBytes(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

inline mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

class MarbeckFixture : public ::testing::Test {
 protected:
  static constexpr unsigned kSlots = 4;

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "marbeck-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    int error = 0;
    MarbeckResetAll(table_.data(), kSlots, kSlots, &error);
    std::filesystem::remove_all(dir_);
  }

  std::string Base(const std::string& name = "res") const { return dir_ + "/" + name; }

  // File `number` of the series named `name` with the extension "txt".
  std::string FileName(int number, const std::string& name = "res") const {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return Base(name) + digits + ".txt";
  }

  // Starts a series that must succeed and returns its slot.
  int Create(unsigned lineMax, unsigned sizeMax = UINT_MAX, unsigned protect = 0,
             const std::string& name = "res") {
    int index = -1;
    int error = 1;
    MarbeckCreate(table_.data(), kSlots, Base(name).c_str(), "txt", protect, sizeMax, lineMax,
                  &index, &error);
    EXPECT_EQ(error, 0);
    return index;
  }

  int Add(int index, const std::string& text, bool close = false) {
    int error = 1;
    MarbeckAdd(table_.data(), kSlots, index, text.c_str(), close ? 1 : 0, &error);
    return error;
  }

  int Close(int index) {
    int error = 1;
    MarbeckClose(table_.data(), kSlots, index, &error);
    return error;
  }

  int Open(int index) {
    int error = 1;
    MarbeckOpen(table_.data(), kSlots, index, &error);
    return error;
  }

  std::string dir_;
  std::vector<TabFileEntry> table_ = std::vector<TabFileEntry>(kSlots);
};

}  // namespace marbeck_test
