// The simulated boot loader's image reader and its programming sessions.
#include "boot_loader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Record = boxsim::BootLoader::Record;

// ParseImage also reads lower-case pairs and skips the BEGIN, END and blank lines; a seven-digit
// record, a nine-digit record or a non-hex digit throws invalid_argument.
TEST(SimBootLoader, ImageTextGivesItsRecords) {
  EXPECT_EQ(boxsim::BootLoader::ParseImage(";BEGINa\r\n0A1B2C3D\r\n\r\nffeeddcc\n;END a\n\n"),
            (std::vector<Record>{{0x0A, 0x1B, 0x2C, 0x3D}, {0xFF, 0xEE, 0xDD, 0xCC}}));
  for (const char* bad : {";BEGINa\n0A1B2C3\n", "0A1B2C3DD\n", "0A1B2C3G\n"})
    EXPECT_THROW(boxsim::BootLoader::ParseImage(bad), std::invalid_argument) << bad;
}

// With the fault at record 2 answered 3, the first record gets 1 and the second 3, and no upgrade
// follows. HangUp starts a new programming, so the flash fills again from the first record.
// RecordsReceived counts all four records of both sessions, and StoreId counts up from 1.
TEST(SimBootLoader, EachOpeningIsANewProgramming) {
  boxsim::BootLoader boot;
  const std::vector<Record> image{{1, 2, 3, 4}, {5, 6, 7, 8}};
  boot.SetImage(image, {4, 1, 1});
  boot.SetRecordFault(2, 3);
  EXPECT_EQ(boot.TakeRecord(image[0]), 1);
  EXPECT_EQ(boot.TakeRecord(image[1]), 3);
  EXPECT_FALSE(boot.TakeUpgrade());
  boot.SetRecordFault(0, 0);
  boot.HangUp();
  EXPECT_EQ(boot.TakeRecord(image[0]), 1);
  EXPECT_EQ(boot.Flash(), std::vector<Record>{image[0]});
  EXPECT_EQ(boot.TakeRecord(image[1]), 1);
  EXPECT_EQ(boot.Flash(), image);
  const auto upgrade = boot.TakeUpgrade();
  ASSERT_TRUE(upgrade);
  EXPECT_EQ(upgrade->minor, 1);
  EXPECT_FALSE(boot.TakeUpgrade());  // once
  EXPECT_EQ(boot.RecordsReceived(), 4);
  EXPECT_EQ(boot.StoreId(), 1);
  EXPECT_EQ(boot.StoreId(), 2);
}

}  // namespace
