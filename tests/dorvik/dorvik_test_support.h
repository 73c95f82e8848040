// Files on disk for the Dorvik tests: each test gets its own folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Binary mode returns CR LF pairs and high bytes exactly as stored; a file that cannot be opened
// gives an empty string.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DorvikFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvik_XXXXXX").string();
    // mkdtemp rewrites the X's inside pattern's own buffer, so dir_ then holds the real folder
    // name; the ASSERT ends the test before any file is written if creation fails.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner permissions are added back first so remove_all can enter a folder a test may have
    // restricted; errors are ignored so cleanup never fails a test.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  // Writes the bytes as they are and returns the path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    std::string path = PathOf(name);
    // Binary mode keeps "\r\n" and bytes such as 0xE9 exactly as given; an existing file of that
    // name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string ReadFile(const std::string& path) { return ReadFileBytes(path); }

  // The per-test folder made in SetUp; PathOf joins names onto it.
  std::string dir_;
};
