// The reprogramming prompt of a board connection, against the box simulator.
#include <gtest/gtest.h>

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <iostream>

#include "app/tfrm_log.h"
#include "app/tfrm_main.h"
#include "boot_loader.h"
#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "link/tfrm_hardware.h"
#include "maintenance/tfrm_autotests.h"
#include "maintenance/tfrm_reprogramming.h"
#include "run/tfrm_run.h"
#include "toolkit/core/file_io.h"
#include "toolkit/qt_text.h"

namespace {

using Record = boxsim::BootLoader::Record;
using toolkit::FromQ;

// Writes a text image with a ;BEGIN line, one line of 8 hex digits per record, an ;END line and a
// blank line. It returns the records so tests can compare them with the board's flash.
std::vector<Record> WriteImage(const std::string& path, int count) {
  std::vector<Record> records;
  std::string text = ";BEGINap-01-01.orv\n";
  char line[16];
  for (int i = 0; i < count; ++i) {
    const Record r{0x3C, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i),
                   static_cast<std::uint8_t>(i * 29)};
    std::snprintf(line, sizeof line, "%02X%02X%02X%02X\n", r[0], r[1], r[2], r[3]);
    text += line;
    records.push_back(r);
  }
  text += ";END ap-01-01.orv\n\n";
  EXPECT_TRUE(toolkit::WriteFileAtomic(path, text));
  return records;
}

class ReprogrammingTest : public BoxProgramTest {
 protected:
  void Start(int records) {
    StartProgram("");
    records_ = WriteImage(Home("Firmware.orv"), records);
    ASSERT_TRUE(frmAutotests->LoadFirmwareImage(Home("Firmware.orv")));
    // Both boards report v4.0.9 while their boot loaders carry the image as v4.1.1, so every
    // connection finds older firmware and offers the upgrade.
    for (boxsim::Board* b : {&box_->Tx(), &box_->Rx()}) {
      b->SetVersion(4, 0, 9);
      b->Boot().SetImage(records_, {4, 1, 1});
    }
    // Clearing the log leaves LogLines with only what the test itself causes.
    LogClear();
  }
  // Plays the user of the prompt: its text, then a click on Yes or No.
  void Answer(bool yes) {
    prompts_.modalHandler = [this, yes](toolkit::TForm* form) {
      shown_.push_back(form->objectName().toStdString());
      // The prompt text is read before the click, while the form still shows it.
      promptText_ = FromQ(frmReprogramming->lblText->text());
      (yes ? frmReprogramming->butYes : frmReprogramming->butNo)->click();
      return frmReprogramming->ModalResult;
    };
  }
  std::vector<Record> records_;
  std::vector<std::string> shown_;
  std::string promptText_;
};

TEST_F(ReprogrammingTest, YesProgramsTheBoardAndTheConnectionSucceeds) {
  Start(549);
  Answer(true);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(frmHardware->ConnectTx());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - before);
  // Reported, never compared: what 549 records cost against the simulator.
  RecordProperty("connection_with_549_records_ms", static_cast<int>(took.count()));
  std::cout << "connection with 549 records: " << took.count() << " ms\n";
  EXPECT_EQ(shown_, std::vector<std::string>{"frmReprogramming"});
  EXPECT_EQ(promptText_, "The TX firmware must be upgraded.");
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Flash reprogrammed"});
  EXPECT_TRUE(frmReprogramming->Succeeded);
  EXPECT_EQ(FromQ(frmReprogramming->lblProg->text()), "100%");
  // Only the board that was connected gets programmed. Rx flash staying empty shows that no record
  // went to it.
  EXPECT_EQ(box_->Tx().Boot().Flash(), records_);
  EXPECT_TRUE(box_->Rx().Boot().Flash().empty());
  // Searched again: found with the new version, and left open for the caller.
  EXPECT_EQ(FromQ(frmHardware->panFindTx->text()), "OK v4.1.1");
  ASSERT_TRUE(Boards().Tx().IsOpen());
  frmHardware->CloseTx();
  // The next connection needs no prompt.
  EXPECT_TRUE(frmHardware->ConnectTx());
  // The board now reports v4.1.1, so this second connection shows no prompt and shown_ still holds
  // one entry.
  EXPECT_EQ(shown_.size(), 1u);
  frmHardware->CloseTx();
}

TEST_F(ReprogrammingTest, NoLeavesTheBoardUntouchedAndTheConnectionFails) {
  Start(20);
  Answer(false);
  // This clears the board's received count, so RecordsReceived reflects only this connection.
  box_->Tx().ClearReceived();
  EXPECT_FALSE(frmHardware->ConnectTx());
  EXPECT_EQ(shown_, std::vector<std::string>{"frmReprogramming"});
  EXPECT_FALSE(frmReprogramming->Succeeded);
  EXPECT_EQ(frmReprogramming->ModalResult, toolkit::mrNo);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  EXPECT_EQ(box_->Tx().Boot().RecordsReceived(), 0);
  EXPECT_FALSE(Boards().Tx().IsOpen());
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back(),
            "Tx board firmware v4.0.9 is older than v4.1.1 and was not upgraded");
  // The board's port was closed before the prompt and stays closed.
  PortHandle again = frmHardware->OpenComPort(1, 115200, 0, 0);
  EXPECT_NE(again, nullptr);
  frmHardware->CloseComPort(again);
}

TEST_F(ReprogrammingTest, FailuresOfTheProgramming) {
  Start(40);
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* message;
    const char* progress;
    int flashed;
  };
  const Case cases[] = {
      // After 10 records: line index 10 of 43 passed, 10 x 100 / 43.
      {"record 11 refused", [this] { box_->Tx().Boot().SetRecordFault(11, 0); },
       "Error during programming", "23%", 10},
      {"record 11 answered 3", [this] { box_->Tx().Boot().SetRecordFault(11, 3); },
       "Error during programming", "23%", 10},
      {"record 1 unanswered", [this] { box_->Tx().Boot().SetRecordFault(1, -1); },
       "Error during programming", "0%", 0},
      {"the port taken meanwhile", [this] { box_->Tx().SetBusy(true); }, "Error with COM port", "",
       0},
  };
  // Each case starts with the port free, record fault (0, 0) and empty prompt and shown lists, so
  // a fault from the previous case does not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box_->Tx().SetBusy(false);
    box_->Tx().Boot().SetRecordFault(0, 0);
    prompts_.Clear();
    shown_.clear();
    // Yes, with the fault coming after the connection closed the port.
    prompts_.modalHandler = [&](toolkit::TForm* form) {
      shown_.push_back(form->objectName().toStdString());
      // The fault goes in while the prompt is open, which is after the connection has closed its
      // port and before Yes starts the programming.
      c.fault();
      frmReprogramming->butYes->click();
      return frmReprogramming->ModalResult;
    };
    EXPECT_FALSE(frmHardware->ConnectTx());
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(frmReprogramming->Succeeded);
    EXPECT_EQ(FromQ(frmReprogramming->lblProg->text()), c.progress);
    // Flash holds the records accepted before the fault: 10 when record 11 fails, and none when
    // record 1 gets no answer or the port is taken.
    EXPECT_EQ(box_->Tx().Boot().Flash().size(), static_cast<std::size_t>(c.flashed));
    EXPECT_FALSE(Boards().Tx().IsOpen());
  }
}

TEST_F(ReprogrammingTest, TheRxPromptProgramsTheRxBoard) {
  Start(15);
  Answer(true);
  EXPECT_TRUE(frmHardware->ConnectRx());
  EXPECT_EQ(promptText_, "The RX firmware must be upgraded.");
  EXPECT_EQ(box_->Rx().Boot().Flash(), records_);
  EXPECT_EQ(box_->Tx().Boot().RecordsReceived(), 0);
  EXPECT_EQ(FromQ(frmHardware->panFindRx->text()), "OK v4.1.1");
  frmHardware->CloseRx();
}

TEST_F(ReprogrammingTest, AnImageThatCannotBeUsedSendsNoRecordAndSaysWhy) {
  Start(15);
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file at all
    std::string message;
  };
  const std::string file = Home("Firmware.orv");
  // A whole image, its records past the read limit.
  std::string large = ";BEGINa.orv\r\n";
  while (large.size() <= (1u << 20)) large += "00112233\r\n";
  large += ";END a.orv\r\n";
  const Case cases[] = {
      {"missing", std::nullopt,
       "The firmware image " + file + " cannot be used: it does not exist"},
      {"too large", large,
       "The firmware image " + file + " cannot be used: it is too large (more than 1048576 bytes)"},
      {"no END", ";BEGINa.orv\n00112233\n",
       "The firmware image " + file +
           " cannot be used: its last line is not ;END followed by the image name"},
      {"the shipped placeholder", ";BEGINPLACEHOLDER.orv\nFFFFFFFF\n;END PLACEHOLDER.orv\n",
       "The firmware image " + file +
           " cannot be used: it is the placeholder shipped with the program; put the boards' "
           "image in its place"},
  };
  Answer(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first gives "missing" no file at all, and each other case starts from its
    // own text alone.
    std::remove(file.c_str());
    if (c.text) {
      ASSERT_TRUE(toolkit::WriteFileAtomic(file, *c.text));
    }
    EXPECT_FALSE(frmAutotests->LoadFirmwareImage(file));
    prompts_.Clear();
    // The prompt is still answered Yes, and the connection then reports both the image's reason
    // and the general error. RecordsReceived is never cleared in this loop, so it must stay 0
    // across all four cases.
    EXPECT_FALSE(frmHardware->ConnectTx());
    EXPECT_EQ(prompts_.MessageTexts(),
              (std::vector<std::string>{c.message, "Error during programming"}));
    EXPECT_EQ(box_->Tx().Boot().RecordsReceived(), 0);
  }
}

TEST_F(ReprogrammingTest, ThePromptIsRefusedWhileARunIsUnderWay) {
  Start(15);
  Answer(true);
  Boards().LastPort = 1;
  frmRun->Session().Running = true;
  frmRun->Session().State = RunSession::RunState::Running;
  // A run in the Running state refuses the offer without showing the prompt, and the refusal
  // becomes the first log line.
  EXPECT_FALSE(frmMain->OfferFirmwareUpgrade(1));
  // The run's own start may program its board.
  frmRun->Session().State = RunSession::RunState::Starting;
  EXPECT_TRUE(frmMain->OfferFirmwareUpgrade(1));
  frmRun->Session().State = RunSession::RunState::Idle;
  frmRun->Session().Running = false;
  // The only prompt shown came from the Starting call, which went on to program the board.
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Flash reprogrammed"});
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().front(), "The firmware cannot be upgraded while a run is active");
}

}  // namespace
