// The prototypes text the library carries for test environments.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "dorvik.h"

namespace {

TEST(DorvikPrototypesText, IsThePublicHeader) {
  std::ifstream in(DORVIK_HEADER, std::ios::binary);
  ASSERT_TRUE(in) << DORVIK_HEADER;
  std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string(DorvikPrototypes), header);
}

}  // namespace
