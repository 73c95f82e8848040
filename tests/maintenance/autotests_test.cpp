// The maintenance window and the reprogramming prompt against the box simulator.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/tfrm_log.h"
#include "app/tfrm_main.h"
#include "boot_loader.h"
#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "maintenance/tfrm_autotests.h"
#include "maintenance/tfrm_reprogramming.h"
#include "run/tfrm_run.h"
#include "toolkit/core/file_io.h"
#include "toolkit/qt_text.h"

namespace {

namespace fs = std::filesystem;
using Record = boxsim::BootLoader::Record;
using toolkit::FromQ;

// A generated image of count records, written to path; its records.
std::vector<Record> WriteImage(const std::string& path, int count) {
  // Each record i is the two bytes of i as an address, i * 13 cut to a byte, and 0x5A, written as
  // eight hex digits and CRLF. For i = 300 that gives 01 2C, 3900 % 256 = 0x3C and 5A, so the line
  // is 012C3C5A.
  std::vector<Record> records;
  // A header line opens the image; an end line and a blank line close it, framing the records.
  std::string text = ";BEGINap-01-01.orv\r\n";
  // Sixteen bytes hold the eight digits, CRLF and the terminator.
  char line[16];
  for (int i = 0; i < count; ++i) {
    const Record r{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i),
                   static_cast<std::uint8_t>(i * 13), 0x5A};
    std::snprintf(line, sizeof line, "%02X%02X%02X%02X\r\n", r[0], r[1], r[2], r[3]);
    text += line;
    records.push_back(r);
  }
  text += ";END ap-01-01.orv\r\n\r\n";
  // A failed write fails the test here, but the records are returned anyway.
  EXPECT_TRUE(toolkit::WriteFileAtomic(path, text));
  return records;
}

std::string Text(const QLabel* label) {
  return FromQ(label->text());
}

// Counts the F5 B1 pairs among the bytes the board received. The programming checks expect one
// pair per flash record, thirty for the standard image.
int FlashRecordsReceived(const boxsim::Board& board) {
  int n = 0;
  const auto bytes = board.Received();
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i].value == 0xF5 && bytes[i + 1].value == 0xB1) ++n;
  return n;
}

// BoxProgramTest supplies the running program with its windows, the box simulator box_, the
// scripted prompts_ and the home folder. Start runs the program with an argument and loads a
// 30-record image.
class AutotestsTest : public BoxProgramTest {
 protected:
  void Start(const std::string& argument = "") {
    StartProgram(argument);
    records_ = WriteImage(Home("image.orv"), 30);
    // The image is loaded once here; programming reads the file again when it starts.
    ASSERT_TRUE(frmAutotests->LoadFirmwareImage(Home("image.orv")));
    // The log is cleared so a test sees only what it caused.
    LogClear();
  }
  // Step 5, then the given radio button of tab TX or RX checked as a click does.
  void ListPorts() {
    // The prompts are cleared so the step's own messages can be compared exactly.
    prompts_.Clear();
    // The port listing, step 5, which every other step requires first.
    frmAutotests->butVerifier->click();
  }
  std::vector<Record> records_;
};

TEST_F(AutotestsTest, PortsStepFindsTheConverterInterfaces) {
  Start();
  // Before the listing, the radio buttons carry no port name.
  EXPECT_TRUE(frmAutotests->rdbCom1TX->text().isEmpty());
  ListPorts();
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  // The box is found as two interfaces of one device: the first becomes the transmit port, the
  // second the receive port.
  EXPECT_EQ(Text(frmAutotests->lblPortsCOM), "COM1, COM2");
  EXPECT_EQ(frmAutotests->TxPort, 1);
  EXPECT_EQ(frmAutotests->RxPort, 2);
  for (QRadioButton* b : {frmAutotests->rdbCom1TX, frmAutotests->rdbCom1RX})
    EXPECT_EQ(FromQ(b->text()), "COM1");
  for (QRadioButton* b : {frmAutotests->rdbCom2TX, frmAutotests->rdbCom2RX})
    EXPECT_EQ(FromQ(b->text()), "COM2");

  // Only interface 00 left: the message, and the buttons as they were.
  fs::remove(fs::path(box_->PortFolder()) / "by-id/usb-FTDI_Dual_RS232-HS_BOXSIM-if01-port0");
  // With only one interface left, the listing warns and shows only COM1, and the radio buttons
  // keep the names from the earlier listing.
  ListPorts();
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"Les 2 ports COM n'ont pas \xE9t\xE9 trouv\xE9s.\nV\xE9rifier "
                                     "le c\xE2"
                                     "ble USB et le composant FTDI2232"});
  EXPECT_EQ(Text(frmAutotests->lblPortsCOM), "COM1");
  EXPECT_EQ(FromQ(frmAutotests->rdbCom2TX->text()), "COM2");
}

TEST_F(AutotestsTest, OnlyBothInterfacesOfOneDeviceAreTheBoxAndEachBoxIsOffered) {
  const fs::path folder = box_->PortFolder();
  // Further serial devices of the machine: COM3..COM5.
  const char* const nodes[] = {"/dev/null", "/dev/zero", "/dev/full"};
  // Three more serial devices, COM3 to COM5, each linked to a distinct device node so a by-id link
  // can point at one of them.
  for (int k = 0; k < 3; ++k)
    fs::create_symlink(nodes[k], folder / ("COM" + std::to_string(3 + k)));
  // A single FTDI adapter whose name sorts after the box's.
  fs::create_symlink("/dev/null", folder / "by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  Start();
  ListPorts();
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  // The single-interface adapter is not taken as a box. With only one box found, the ports stay 1
  // and 2 and no question is asked.
  EXPECT_EQ(Text(frmAutotests->lblPortsCOM), "COM1, COM2, COM3");
  EXPECT_EQ(frmAutotests->TxPort, 1);
  EXPECT_EQ(frmAutotests->RxPort, 2);

  // A second box: each is offered in turn, the one accepted gives both tabs their ports.
  fs::create_symlink("/dev/zero", folder / "by-id/usb-FTDI_Dual_RS232-HS_FT2BOX-if00-port0");
  fs::create_symlink("/dev/full", folder / "by-id/usb-FTDI_Dual_RS232-HS_FT2BOX-if01-port0");
  // With two boxes, each is offered in turn. No to the first and Yes to the second gives ports 4
  // and 5 to both tabs.
  prompts_.Clear();
  prompts_.answers = {toolkit::MsgResult::No, toolkit::MsgResult::Yes};
  frmAutotests->butVerifier->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"Utiliser le bo\xEEtier BOXSIM (COM1 et COM2) ?",
                                      "Utiliser le bo\xEEtier FT2BOX (COM4 et COM5) ?"}));
  EXPECT_EQ(frmAutotests->TxPort, 4);
  EXPECT_EQ(frmAutotests->RxPort, 5);
  EXPECT_EQ(FromQ(frmAutotests->rdbCom1TX->text()), "COM4");
  EXPECT_EQ(FromQ(frmAutotests->rdbCom2RX->text()), "COM5");

  // Each declined: none was chosen (the boxes were found), the tabs keep their ports.
  prompts_.Clear();
  // Declining both adds a final message, and the tabs keep the ports accepted before.
  prompts_.answers = {toolkit::MsgResult::No, toolkit::MsgResult::No};
  frmAutotests->butVerifier->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"Utiliser le bo\xEEtier BOXSIM (COM1 et COM2) ?",
                                      "Utiliser le bo\xEEtier FT2BOX (COM4 et COM5) ?",
                                      "Aucun bo\xEEtier n'a \xE9t\xE9 choisi."}));
  EXPECT_EQ(FromQ(frmAutotests->rdbCom1TX->text()), "COM4");
  EXPECT_EQ(FromQ(frmAutotests->rdbCom2RX->text()), "COM5");
}

TEST_F(AutotestsTest, PlusCom1OffersCom1Twice) {
  // Without the by-id folder there is no box, and the +COM1 argument makes COM1 the port offered
  // on both tabs.
  fs::remove_all(fs::path(box_->PortFolder()) / "by-id");
  Start("+COM1");
  ListPorts();
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  for (QRadioButton* b : {frmAutotests->rdbCom1TX, frmAutotests->rdbCom2TX, frmAutotests->rdbCom1RX,
                          frmAutotests->rdbCom2RX})
    EXPECT_EQ(FromQ(b->text()), "COM1");
}

TEST_F(AutotestsTest, BootCheckProgrammingAndVersionOfEachBoard) {
  Start();
  // The board answers with boot version 4 while the image carries version 4.1.2, so the labels
  // below can be told apart.
  box_->Tx().SetVersion(4, 0, 9);
  box_->Tx().Boot().SetImage(records_, {4, 1, 2});
  // Before step 5 every step asks for it.
  frmAutotests->butProgTX->click();
  frmAutotests->rdbCom1RX->click();
  // Programming and the port choice each give the same message when the listing has not been run.
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"Il faut v\xE9rifier la liste des ports COM (Testn\xB0"
                                      "5)",
                                      "Il faut v\xE9rifier la liste des ports COM (Testn\xB0"
                                      "5)"}));
  ListPorts();
  // After the listing but with no port chosen, programming sends nothing to the board.
  frmAutotests->butProgTX->click();
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Vous devez choisir un port COM"});
  EXPECT_TRUE(Bytes(box_->Tx()).empty());

  // Step 6 on COM1, the Tx board.
  prompts_.Clear();
  // Choosing the port with a click runs the boot check, step 6, which shows the first number of
  // the boot version.
  frmAutotests->rdbCom1TX->click();
  EXPECT_EQ(Text(frmAutotests->lblBootTX), "Boot version v4");
  // Step 7: the EEPROM, then the whole image.
  frmAutotests->butProgTX->click();
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  EXPECT_EQ(Text(frmAutotests->lblProgTX),
            "OK EEPROM \xE9"
            "crite\nOK FLASH programm\xE9"
            "e");
  // The whole image reached the flash, the progress panel is hidden again and the button is
  // enabled.
  EXPECT_EQ(box_->Tx().Boot().Flash(), records_);
  EXPECT_TRUE(frmAutotests->panProg->isHidden());
  EXPECT_TRUE(frmAutotests->butProgTX->isEnabled());
  // Reply 2 still programs.
  box_->Tx().ClearReceived();
  // The board now reports its EEPROM already written; programming goes on and sends all thirty
  // records again.
  frmAutotests->butProgTX->click();
  EXPECT_EQ(Text(frmAutotests->lblProgTX),
            "OK EEPROM d\xE9j\xE0 \xE9"
            "crite\nOK FLASH programm\xE9"
            "e");
  EXPECT_EQ(FlashRecordsReceived(box_->Tx()), 30);
  // Step 8: the new version's second and third numbers.
  frmAutotests->butVersionTX->click();
  // The version shown is the second and third numbers of the image's version 4.1.2.
  EXPECT_EQ(Text(frmAutotests->lblVersionTX), "v1.2");
  EXPECT_TRUE(prompts_.MessageTexts().empty());

  // Tab RX: the Rx board on COM2, with its own ID in the EEPROM write.
  frmAutotests->rdbCom2RX->click();
  EXPECT_EQ(Text(frmAutotests->lblBootRX), "Boot version v4");
  box_->Rx().ClearReceived();
  frmAutotests->butProgRX->click();
  EXPECT_EQ(Text(frmAutotests->lblProgRX),
            "OK EEPROM \xE9"
            "crite\nOK FLASH programm\xE9"
            "e");
  const std::vector<std::uint8_t> rx = Bytes(box_->Rx());
  // The first seven bytes are the EEPROM write, which starts with F5 B4.
  EXPECT_EQ(std::vector<std::uint8_t>(rx.begin(), rx.begin() + 7),
            (std::vector<std::uint8_t>{0xF5, 0xB4, 0x00, 0x01, 0x00, 0x96, 0xBF}));
  EXPECT_EQ(box_->Rx().Boot().Flash(), records_);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

TEST_F(AutotestsTest, FailuresOfTheBoardSteps) {
  Start();
  ListPorts();
  // The third line has a Z in place of a hex digit, so this image is refused when loaded.
  std::ofstream(Home("bad.orv")) << ";BEGINa.orv\n00112233\n0011Z233\n;END a.orv\n";
  const std::string badImage = "Fichier firmware " + Home("bad.orv") +
                               " inutilisable : la ligne 3 n'est pas faite de huit chiffres "
                               "hexad\xE9"
                               "cimaux";
  // fault puts one board fault in place. records is how many flash records the board received,
  // equal to the faulty record's number, so nothing follows the record that failed.
  struct Case {
    const char* name;
    std::function<void(boxsim::Board&)> fault;
    QPushButton* button;  // null: the boot check on COM1
    QLabel* label;
    std::string message;
    int records;  // flash records the board received
  };
  const Case cases[] = {
      {"boot check, silent board", [](boxsim::Board& b) { b.SetSilent(true); }, nullptr,
       frmAutotests->lblBootTX, "Pas de r\xE9ponse du microcontr\xF4leur TX", 0},
      {"boot check, port busy", [](boxsim::Board& b) { b.SetBusy(true); }, nullptr,
       frmAutotests->lblBootTX, "Port occup\xE9", 0},
      {"EEPROM refused", [](boxsim::Board& b) { b.Boot().SetEepromRefused(true); },
       frmAutotests->butProgTX, frmAutotests->lblProgTX, "Ecriture EEPROM impossible", 0},
      {"EEPROM unanswered", [](boxsim::Board& b) { b.SetCommandSilent(0xB4, true); },
       frmAutotests->butProgTX, frmAutotests->lblProgTX,
       "Pas de r\xE9ponse du microcontr\xF4leur TX", 0},
      {"programming, port busy", [](boxsim::Board& b) { b.SetBusy(true); }, frmAutotests->butProgTX,
       frmAutotests->lblProgTX, "Port occup\xE9", 0},
      {"record refused", [](boxsim::Board& b) { b.Boot().SetRecordFault(5, 0); },
       frmAutotests->butProgTX, frmAutotests->lblProgTX, "Ecriture FLASH impossible", 5},
      {"record answered 3", [](boxsim::Board& b) { b.Boot().SetRecordFault(2, 3); },
       frmAutotests->butProgTX, frmAutotests->lblProgTX, "Ecriture FLASH impossible", 2},
      {"record unanswered", [](boxsim::Board& b) { b.Boot().SetRecordFault(7, -1); },
       frmAutotests->butProgTX, frmAutotests->lblProgTX, "Ecriture FLASH impossible", 7},
      {"version, no F8", [](boxsim::Board& b) { b.SetVersionReply(0x00, 3); },
       frmAutotests->butVersionTX, frmAutotests->lblVersionTX, "Pas de r\xE9ponse", 0},
      {"version, no build", [](boxsim::Board& b) { b.SetVersionReply(0xF8, 2); },
       frmAutotests->butVersionTX, frmAutotests->lblVersionTX, "Pas de r\xE9ponse", 0},
  };
  boxsim::Board& tx = box_->Tx();
  // Each case clears every fault the other cases set, reloads the good image and selects COM1
  // before putting its own fault in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tx.SetSilent(false);
    tx.SetBusy(false);
    tx.SetCommandSilent(0xB4, false);
    tx.SetVersionReply(0xF8, 3);
    tx.Boot().SetEepromRefused(false);
    tx.Boot().SetRecordFault(0, 0);
    ASSERT_TRUE(frmAutotests->LoadFirmwareImage(Home("image.orv")));
    frmAutotests->rdbCom1TX->setChecked(true);
    c.fault(tx);
    tx.ClearReceived();
    prompts_.Clear();
    // A case without a button runs the boot check by clicking COM1.
    if (c.button)
      c.button->click();
    else
      frmAutotests->rdbCom1TX->click();
    // Every failure shows Erreur on the step's label and gives exactly one message.
    EXPECT_EQ(Text(c.label), "Erreur");
    EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(FlashRecordsReceived(tx), c.records);
    // The step's port is free again.
    tx.SetBusy(false);
    // Reopening COM1 succeeds only if the failed step closed the port.
    PortHandle again = Boards().OpenComPort(1, 115200, 0, 0);
    EXPECT_NE(again, nullptr);
    boardlink::ClosePort(again);
    // The step's button is enabled again after the failure.
    EXPECT_TRUE(c.button == nullptr || c.button->isEnabled());
  }

  // An image that cannot be used: nothing at all reaches the board (not even the EEPROM write),
  // the reason and the step's own message.
  tx.Boot().SetRecordFault(0, 0);
  // The faulty image is refused at load time. Programming then reports the reason and the step's
  // own failure, and no byte is sent.
  ASSERT_FALSE(frmAutotests->LoadFirmwareImage(Home("bad.orv")));
  tx.ClearReceived();
  prompts_.Clear();
  frmAutotests->butProgTX->click();
  EXPECT_EQ(Text(frmAutotests->lblProgTX), "Erreur");
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{badImage, "Ecriture FLASH impossible"}));
  EXPECT_TRUE(Bytes(tx).empty());
}

TEST_F(AutotestsTest, TheImageIsReadAndCheckedWhenProgrammingStarts) {
  Start();
  ListPorts();
  frmAutotests->rdbCom1TX->setChecked(true);
  // A valid image too large to be read whole is refused as such, before the board is touched.
  WriteImage(Home("image.orv"), 110000);
  prompts_.Clear();
  // 110000 records of ten bytes each come to 1,100,000 bytes, above the 1,048,576-byte limit, so
  // the file is refused as too large.
  frmAutotests->butProgTX->click();
  EXPECT_EQ(Text(frmAutotests->lblProgTX), "Erreur");
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"Fichier firmware " + Home("image.orv") +
                                          " inutilisable : il est trop grand (plus de 1048576 "
                                          "octets)",
                                      "Ecriture FLASH impossible"}));
  EXPECT_TRUE(Bytes(box_->Tx()).empty());
  // The image put in place since the window read it is the one programmed.
  const std::vector<Record> now = WriteImage(Home("image.orv"), 12);
  prompts_.Clear();
  // Twelve records were written after the image was loaded; programming reads the file when it
  // starts and programs these.
  frmAutotests->butProgTX->click();
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  EXPECT_EQ(box_->Tx().Boot().Flash(), now);
}

TEST_F(AutotestsTest, ReceiversCheckUsesItsOwnPorts) {
  box_.reset();
  // A new simulator with its own options replaces the fixture's box, and the ports variable points
  // the program at its port folder.
  box_ = std::make_unique<boxsim::Box>(boxsim::Options{.deadComs = {3}, .portFolder = {}});
  setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
  Start();
  ListPorts();
  frmAutotests->rdbCom1TX->setChecked(true);
  frmAutotests->rdbCom2RX->setChecked(true);
  // A distinct level on each of the four channels of the Tx board.
  const int levels[] = {10, 60, 200, 700};
  for (int c = 0; c < 4; ++c) box_->Tx().SetChannelLevel(c, levels[c]);
  // The hardware window's handles stay as they were, whatever they hold.
  PortHandle held = Boards().OpenComPort(3, 115200, 0, 0);
  // COM3 is opened and attached to the hardware window's Tx board and its Rx board is closed, to
  // show that the check leaves both as they were.
  ASSERT_NE(held, nullptr);
  Boards().Tx().Attach(held);
  Boards().Rx().Close();
  frmAutotests->butRecepteurs->click();
  // One line per receiver, read through the check's own ports, COM1 and COM2.
  EXPECT_EQ(Text(frmAutotests->lblRecepteurs),
            "Ext  : not connected\nInt1 : LF 125.00kHz\nInt2 : RF 433.92MHz\n"
            "Int3 : LSE Magnetic\n");
  EXPECT_EQ(Boards().Tx().Port(), held);
  EXPECT_FALSE(Boards().Rx().IsOpen());
  Boards().Tx().Close();
  // The Rx board got its three register writes.
  const std::vector<std::uint8_t> rx = Bytes(box_->Rx());
  // Three writes of four bytes each, each beginning with 0C 80.
  EXPECT_EQ(rx, (std::vector<std::uint8_t>{0x0C, 0x80, 0x87, 0xFF, 0x0C, 0x80, 0x07, 0x07, 0x0C,
                                           0x80, 0x87, 0xF8}));
  // Both ports closed: a second check opens them again.
  frmAutotests->butRecepteurs->click();
  EXPECT_EQ(Text(frmAutotests->lblRecepteurs).substr(0, 20), "Ext  : not connected");

  // Tx on the Rx port as well: that second opening is refused.
  frmAutotests->rdbCom2TX->setChecked(true);
  prompts_.Clear();
  // With Tx also on COM2, the check opens the same port twice; the second opening is refused and
  // reported as busy.
  frmAutotests->butRecepteurs->click();
  EXPECT_EQ(Text(frmAutotests->lblRecepteurs), "Erreur");
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Port occup\xE9"});
}

TEST_F(AutotestsTest, NoSecondActionAndNoRunWhileTheFlashIsWritten) {
  Start();
  ListPorts();
  frmAutotests->rdbCom1TX->setChecked(true);
  frmAutotests->show();
  std::vector<bool> enabled;
  int runStart = -1;
  // What the message loop runs in the middle of the programming.
  QTimer::singleShot(150, [&] {
    // Runs 150 ms into the programming, from the message loop the flash write keeps turning. It
    // records whether the seven controls are enabled and then tries a version click, a close and a
    // run start.
    for (QWidget* w : std::initializer_list<QWidget*>{
             frmAutotests->butProgTX, frmAutotests->butVersionTX, frmAutotests->butProgRX,
             frmAutotests->rdbCom1TX, frmAutotests->butRecepteurs, frmAutotests->butVerifier,
             frmAutotests->butDriver})
      enabled.push_back(w->isEnabled());
    frmAutotests->butVersionTX->click();  // disabled: nothing
    frmAutotests->close();                // refused while busy
    runStart = frmRun->StartRun();
  });
  frmAutotests->butProgTX->click();
  // All seven controls were disabled while the flash was written.
  EXPECT_EQ(enabled, std::vector<bool>(7, false));
  // StartRun returned 1, a refusal, and no run began.
  EXPECT_EQ(runStart, 1);
  EXPECT_FALSE(frmRun->Session().Running);
  // The version step did not run during the write, and the flash was still completed.
  EXPECT_EQ(Text(frmAutotests->lblVersionTX), "");
  EXPECT_EQ(box_->Tx().Boot().Flash(), records_);
  EXPECT_TRUE(frmAutotests->butVersionTX->isEnabled());
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"No run can start while the boards are under maintenance"});
  // Open but idle still holds runs off; closed, it does not.
  EXPECT_TRUE(frmAutotests->isVisible());
  prompts_.Clear();
  // Shown but idle, the window still refuses runs. Once it is closed, the run start goes on to its
  // next check, about the configuration.
  EXPECT_EQ(frmRun->StartRun(), 1);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"No run can start while the boards are under maintenance"});
  frmAutotests->close();
  prompts_.Clear();
  frmRun->StartRun();
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"You must load a configuration or create one new"});
}

TEST_F(AutotestsTest, TheWindowManagersCloseIsRefusedWhileTheFlashIsWritten) {
  Start();
  ListPorts();
  frmAutotests->rdbCom1TX->setChecked(true);
  frmAutotests->show();
  bool writing = false, accepted = true, visible = false;
  // Runs at the first look at the message loop, which the flash write gives after each record.
  QTimer::singleShot(0, [&] {
    // The progress panel is visible, so the close below lands in the middle of the write.
    writing = frmAutotests->panProg->isVisible();
    // What the title bar's close button sends: a close event to the window itself.
    QCloseEvent close;
    QCoreApplication::sendEvent(frmAutotests->windowHandle(), &close);
    // The close is sent to the window handle, as the window manager's close is. It is refused
    // during the write, and the window stays shown.
    accepted = close.isAccepted();
    visible = frmAutotests->isVisible();
  });
  frmAutotests->butProgTX->click();
  EXPECT_TRUE(writing);
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(frmAutotests->isVisible());
  EXPECT_EQ(box_->Tx().Boot().Flash(), records_);
  // Idle, the same close is taken.
  QCloseEvent close;
  // The same event, sent while idle, is accepted and hides the window.
  QCoreApplication::sendEvent(frmAutotests->windowHandle(), &close);
  EXPECT_TRUE(close.isAccepted());
  EXPECT_FALSE(frmAutotests->isVisible());
}

TEST_F(AutotestsTest, CopierWritesTheUdevRule) {
  Start();
  // The button writes the rule into the home folder and reports its path.
  frmAutotests->butDriver->click();
  EXPECT_EQ(Text(frmAutotests->lblStatusCopier), "OK : " + Home("99-tellavix-box.rules"));
  std::string rule;
  ASSERT_TRUE(toolkit::ReadRegularFile(Home("99-tellavix-box.rules"), rule).ok);
  EXPECT_EQ(rule, TfrmAutotests::kUdevRule);
  fs::remove(Home("99-tellavix-box.rules"));
  fs::create_directory(Home("99-tellavix-box.rules"));  // in the way
  // A folder in the rule's place makes the write fail.
  frmAutotests->butDriver->click();
  EXPECT_EQ(Text(frmAutotests->lblStatusCopier), "Erreur");
}

TEST_F(AutotestsTest, MaintenanceWindowIsRefusedWhileARunIsActiveOrTheSnifferHoldsThePorts) {
  Start();
  // First a run is active, then the monitor holds the ports. Each refuses the window with its own
  // message, and nothing modal is shown.
  frmRun->Session().Running = true;
  frmMain->ShowAutotests();
  frmRun->Session().Running = false;
  Boards().PortsHeldByMonitor = true;
  frmMain->ShowAutotests();
  Boards().PortsHeldByMonitor = false;
  ASSERT_EQ(prompts_.records.size(), 2u);
  EXPECT_EQ(prompts_.records[0].text,
            "The maintenance window cannot be opened while a run is active");
  EXPECT_EQ(prompts_.records[1].text,
            "The maintenance window cannot be opened while the Sniffer is running");
  // With neither condition, the window opens modally.
  frmMain->ShowAutotests();
  ASSERT_EQ(prompts_.records.size(), 3u);
  EXPECT_EQ(prompts_.records[2].kind, toolkit::PromptKind::Modal);
  EXPECT_EQ(prompts_.records[2].text, "frmAutotests");
}

}  // namespace
