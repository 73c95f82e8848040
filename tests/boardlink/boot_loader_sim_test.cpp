// Programming a board's flash through its boot loader, against the box simulator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boardlink/board_link.h"
#include "boardlink/boot_loader.h"
#include "boot_loader.h"
#include "boxsim.h"
#include "common/simulated_replies.h"
#include "platform/serial_port.h"

namespace {

using Record = boxsim::BootLoader::Record;

// An image of count records in the file's layout, and its records.
struct Image {
  std::vector<std::string> lines;
  std::vector<Record> records;
};
Image MakeImage(int count) {
  Image image;
  image.lines.push_back(";BEGINtest.orv");
  char text[9];
  for (int i = 0; i < count; ++i) {
    const Record r{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7),
                   static_cast<std::uint8_t>(0xA0 + i % 16), static_cast<std::uint8_t>(0xFF - i)};
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", r[0], r[1], r[2], r[3]);
    image.lines.push_back(text);
    image.records.push_back(r);
  }
  image.lines.push_back(";END test.orv");
  image.lines.push_back("");
  return image;
}

class BootLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TELLAVIX_PORTS", box_.PortFolder().c_str(), 1);
    port_ = boardlink::OpenBoxPort(box_.Rx().ComNumber());
    ASSERT_NE(port_, nullptr);
  }
  void TearDown() override {
    boardlink::ClosePort(port_);
    unsetenv("TELLAVIX_PORTS");
  }
  boxsim::Box box_;
  const ScopedSimulatedReplies replies_{box_};
  platform::SerialPort* port_ = nullptr;
};

TEST_F(BootLoaderTest, BootVersionAndTheEepromWrite) {
  box_.Rx().SetVersion(3, 0, 0);
  EXPECT_EQ(boardlink::BootVersion(port_), 3);
  EXPECT_EQ(boardlink::StoreBoardId(port_, boardlink::kRxBoardId), 1);
  EXPECT_EQ(boardlink::StoreBoardId(port_, boardlink::kRxBoardId), 2);
  box_.Rx().Boot().SetEepromRefused(true);
  EXPECT_EQ(boardlink::StoreBoardId(port_, boardlink::kRxBoardId), 0);
  // F5 B4 00 01 00 96 BF: the check byte of the Rx board's ID.
  const auto received = box_.Rx().Received();
  ASSERT_GE(received.size(), 14u);
  EXPECT_EQ(received[13].value, 0xBF);
}

TEST_F(BootLoaderTest, ProgrammingStopsAtTheFirstRecordNotAccepted) {
  struct Case {
    const char* name;
    int faultAt;  // 0: none
    int reply;
    int result;
    std::size_t flashed;
  };
  const Case cases[] = {
      {"all accepted", 0, 0, boardlink::kProgramDone, 10},
      {"record 4 refused", 4, 0, boardlink::kProgramRefused, 3},
      {"record 4 answered 3", 4, 3, boardlink::kProgramRefusedThree, 3},
      {"record 4 unanswered", 4, -1, boardlink::kProgramNoReply, 3},
      {"record 4 answered 2, accepted", 4, 2, boardlink::kProgramDone, 9},
  };
  const Image image = MakeImage(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box_.Rx().Boot().SetRecordFault(c.faultAt, c.reply);
    // Each case a programming of its own, as the board sees a new opening.
    boardlink::ClosePort(port_);
    port_ = boardlink::OpenBoxPort(box_.Rx().ComNumber());
    std::vector<int> progress;
    EXPECT_EQ(boardlink::ProgramFlash(port_, image.lines, [&](int p) { progress.push_back(p); }),
              c.result);
    const std::vector<Record> flash = box_.Rx().Boot().Flash();
    EXPECT_EQ(flash.size(), c.flashed);
    // In order, and each record's four bytes as the line gives them.
    for (std::size_t i = 0; i < flash.size() && c.faultAt == 0; ++i)
      EXPECT_EQ(flash[i], image.records[i]);
    if (c.result == boardlink::kProgramDone) {
      // 13 lines: 0, 7, 15, ... 92 after the last, never 100.
      ASSERT_EQ(progress.size(), 13u);
      EXPECT_EQ(progress[1], 7);
      EXPECT_EQ(progress.back(), 92);
    } else {
      // The BEGIN line and three records: the label stays at the last line that passed.
      EXPECT_EQ(progress, (std::vector<int>{0, 7, 15, 23}));
    }
  }
}

TEST_F(BootLoaderTest, AnImageWithABadLineSendsNothing) {
  Image image = MakeImage(6);
  image.lines[5] = "0011X233";  // the fifth record
  int calls = 0;
  EXPECT_EQ(boardlink::ProgramFlash(port_, image.lines, [&](int) { ++calls; }),
            boardlink::kProgramBadLine);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(box_.Rx().Boot().RecordsReceived(), 0);
  EXPECT_TRUE(box_.Rx().Received().empty());
}

TEST_F(BootLoaderTest, TheWholeImageUpgradesTheBoardsVersion) {
  const Image image = MakeImage(20);
  box_.Rx().SetVersion(4, 0, 9);
  box_.Rx().Boot().SetImage(image.records, {4, 1, 1});
  // A programming that stops half-way leaves the old version.
  box_.Rx().Boot().SetRecordFault(12, 0);
  EXPECT_EQ(boardlink::ProgramFlash(port_, image.lines, nullptr), boardlink::kProgramRefused);
  EXPECT_EQ(
      boardlink::IdentifyBoard(port_, boardlink::kRxBoardId, boardlink::IdentifyOrder::IdFirst)
          .build,
      9);
  box_.Rx().Boot().SetRecordFault(0, 0);
  boardlink::ClosePort(port_);
  port_ = boardlink::OpenBoxPort(box_.Rx().ComNumber());
  EXPECT_EQ(boardlink::ProgramFlash(port_, image.lines, nullptr), boardlink::kProgramDone);
  EXPECT_EQ(box_.Rx().Boot().Flash(), image.records);
  const boardlink::BoardIdentity id =
      boardlink::IdentifyBoard(port_, boardlink::kRxBoardId, boardlink::IdentifyOrder::IdFirst);
  EXPECT_EQ(id.major * 100 + id.minor * 10 + id.build, 411);
}

}  // namespace
