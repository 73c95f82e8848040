// The simulated test controller: its port link, scripted sends, RF answers and received lines.
#include "controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "port_client.h"
#include "scratch_folder.h"

namespace {

using namespace std::chrono_literals;

// Text and Of convert between bytes and strings, one character per byte.
std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
Bytes Of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(ControllerStep, CommandLineForm) {
  struct Case {
    const char* text;
    int ms;
    std::string bytes;
  } cases[] = {
      {"500:INIT\\r", 500, "INIT\r"},
      {"0:IN", 0, "IN"},
      {"20:IT\\r\\nTRIG_1\\r", 20, "IT\r\nTRIG_1\r"},
      {"5:a\\\\b:c", 5, "a\\b:c"},
      {"7:", 7, ""},
  };
  for (const Case& c : cases) {
    const boxsim::ControllerStep step = boxsim::ParseControllerStep(c.text);
    EXPECT_EQ(step.delay, std::chrono::milliseconds(c.ms)) << c.text;
    EXPECT_EQ(step.bytes, c.bytes) << c.text;
  }
  for (const char* bad : {"INIT", ":INIT", "x:INIT", "5:bad\\t", "5:end\\"})
    EXPECT_THROW(boxsim::ParseControllerStep(bad), std::invalid_argument) << bad;
}

TEST(TestController, LinksItsPortAndTalksLines) {
  ScratchFolder folder;
  // Controller number 3 makes a link named COM3 in the folder that points to its device path.
  boxsim::TestController controller(folder.Path(), 3);
  const std::string link = folder.Path() / "COM3";
  EXPECT_EQ(std::filesystem::read_symlink(link), controller.DevicePath());

  PortClient pc(link);
  // Sent while nobody holds the port: it waits for the opening.
  controller.SendLine("INIT", 0ms);
  // "TR" and "IG_1\rSTOP\r" split a line, yet the client reads one stream of 17 bytes, with
  // SendLine having added the \r after INIT.
  controller.Send("TR", 30ms);
  controller.Send("IG_1\rSTOP\r", 30ms);
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(pc.Open());
  EXPECT_EQ(Text(pc.Read(17)), "INIT\rTRIG_1\rSTOP\r");
  EXPECT_TRUE(controller.WaitSent(testwait::kHangLimit));

  // With RF answers on, each RFOFF or RFON line is answered with ":OK" and a \r; both CR LF and CR
  // end a line.
  pc.Send(Of("RFOFF\r\nRFON\r"));
  EXPECT_EQ(Text(pc.Read(17)), "RFOFF:OK\rRFON:OK\r");
  controller.SetAnswerRF(false);
  // Here \r\n ends "#;00003;1;2" once, and the lone \r after it ends an empty line, so six lines
  // are logged in all, counting the two from before.
  pc.Send(Of("RFOFF\r#;00003;1;2\r\n\rINIT:OK\r"));
  ASSERT_TRUE(controller.WaitReceived(6, testwait::kHangLimit));
  EXPECT_TRUE(pc.Read(1, testwait::kQuietWindow).empty());  // silent
  const auto lines = controller.Received();
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"RFOFF", "RFON", "RFOFF", "#;00003;1;2", "", "INIT:OK"}));
  // Every received line has a time, and the times never go backwards.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].at, lines[i].at);
  controller.ClearReceived();
  EXPECT_TRUE(controller.Received().empty());
}

// A line sent but not read before the client closes is dropped, so after reopening only "NEW\r"
// arrives.
TEST(TestController, UnreadLinesDoNotReachTheNextOpening) {
  ScratchFolder folder;
  boxsim::TestController controller(folder.Path(), 4);
  PortClient pc(folder.Path() / "COM4");
  ASSERT_TRUE(pc.Open());
  controller.SendLine("OLD");
  ASSERT_TRUE(controller.WaitSent(testwait::kHangLimit));
  std::this_thread::sleep_for(50ms);
  pc.Close();
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(pc.Open());
  controller.SendLine("NEW");
  EXPECT_EQ(Text(pc.Read(4)), "NEW\r");
}

TEST(TestController, NameInTheFolder) {
  ScratchFolder folder;
  // A link left by a simulator that was killed is taken over; anything else is refused.
  const auto dangling = folder.Path() / "COM5";
  std::filesystem::create_symlink(folder.Path() / "gone", dangling);
  { boxsim::TestController controller(folder.Path(), 5); }
  // Destroying the controller also removes the link it took over.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dangling)));
  // A regular file named COM6 makes construction throw runtime_error.
  std::ofstream(folder.Path() / "COM6") << "x";
  EXPECT_THROW(boxsim::TestController(folder.Path(), 6), std::runtime_error);
  {
    boxsim::TestController first(folder.Path(), 7);
    // A second controller with the number of one still alive is refused.
    EXPECT_THROW(boxsim::TestController(folder.Path(), 7), std::runtime_error);
  }
  // Number 128 is out of range and throws invalid_argument rather than runtime_error.
  EXPECT_THROW(boxsim::TestController(folder.Path(), 128), std::invalid_argument);
}

}  // namespace
