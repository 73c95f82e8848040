// The board link without any window: the identification of a board against the box simulator.
#include "boardlink/board_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "boxsim.h"
#include "common/simulated_replies.h"
#include "platform/serial_port.h"

namespace {

using boardlink::IdentifyFault;
using boardlink::IdentifyOrder;

TEST(BoardLink, IdentificationStopsAtTheFirstFailingStepAndKeepsTheNumbersThatCame) {
  struct Case {
    const char* name;
    std::function<void(boxsim::Board&)> fault;
    IdentifyOrder order;
    IdentifyFault expected;
    int major, minor, build;
  };
  const auto none = [](boxsim::Board&) {};
  // A number that never arrived stays -1: with VersionFirst a wrong ID still keeps major 4, since
  // the version was asked first.
  const Case cases[] = {
      {"ok, ID first", none, IdentifyOrder::IdFirst, IdentifyFault::None, 4, 1, 1},
      {"ok, version first", none, IdentifyOrder::VersionFirst, IdentifyFault::None, 4, 1, 1},
      {"silent", [](boxsim::Board& b) { b.SetSilent(true); }, IdentifyOrder::IdFirst,
       IdentifyFault::NoId, -1, -1, -1},
      // The ID is asked before the version: no number of another board.
      {"wrong ID, ID first", [](boxsim::Board& b) { b.SetId(150); }, IdentifyOrder::IdFirst,
       IdentifyFault::WrongId, -1, -1, -1},
      {"wrong ID, version first", [](boxsim::Board& b) { b.SetId(150); },
       IdentifyOrder::VersionFirst, IdentifyFault::WrongId, 4, -1, -1},
      {"no B2 reply", [](boxsim::Board& b) { b.SetCommandSilent(0xB2, true); },
       IdentifyOrder::VersionFirst, IdentifyFault::NoMajor, -1, -1, -1},
      {"no F8", [](boxsim::Board& b) { b.SetVersionReply(0x00, 3); }, IdentifyOrder::IdFirst,
       IdentifyFault::NoVersionMark, 4, -1, -1},
      {"no minor", [](boxsim::Board& b) { b.SetVersionReply(0xF8, 1); }, IdentifyOrder::IdFirst,
       IdentifyFault::NoMinor, 4, -1, -1},
      {"no build", [](boxsim::Board& b) { b.SetVersionReply(0xF8, 2); },
       IdentifyOrder::VersionFirst, IdentifyFault::NoBuild, 4, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxsim::Box box;  // each case its own board: no reply of one reaches the next
    const ScopedSimulatedReplies replies(box);
    // TELLAVIX_PORTS points the port lookup at this box's folder; it is unset at the end of each
    // case so no later case or test inherits it.
    setenv("TELLAVIX_PORTS", box.PortFolder().c_str(), 1);
    // The version is set before the fault so that a fault's SetVersionReply can still override the
    // reply.
    box.Tx().SetVersion(4, 1, 1);
    c.fault(box.Tx());
    platform::SerialPort* port = boardlink::OpenBoxPort(box.Tx().ComNumber());
    ASSERT_NE(port, nullptr);
    const boardlink::BoardIdentity id =
        boardlink::IdentifyBoard(port, boardlink::kTxBoardId, c.order);
    EXPECT_EQ(id.fault, c.expected);
    EXPECT_EQ(id.major, c.major);
    EXPECT_EQ(id.minor, c.minor);
    EXPECT_EQ(id.build, c.build);
    // Only a successful ID-first identification checks the bytes: the ID command F5 B8 with its
    // check byte 0x51, then F5 B2 with 0x58, the values FramedCheckByte gives for these arguments,
    // then 0x07 0x00.
    if (c.expected == IdentifyFault::None && c.order == IdentifyOrder::IdFirst) {
      std::vector<std::uint8_t> sent;
      for (const boxsim::ReceivedByte& b : box.Tx().Received()) sent.push_back(b.value);
      EXPECT_EQ(sent, (std::vector<std::uint8_t>{0xF5, 0xB8, 0, 1, 0, 0, 0x51, 0xF5, 0xB2, 0, 0, 0,
                                                 0, 0x58, 0x07, 0x00}));
    }
    // ClosePort takes the pointer by reference and leaves it null, which the next line checks.
    boardlink::ClosePort(port);
    EXPECT_EQ(port, nullptr);
    unsetenv("TELLAVIX_PORTS");
  }
}

}  // namespace
