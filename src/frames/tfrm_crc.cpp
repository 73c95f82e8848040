/*
 * A dialog for one description's frame verification settings: a preamble mask, a data mask, a
 * method chosen among ADD, XOR and CRC, and a test frame. Each method has its own panel; the
 * panels are stacked so that only the chosen method's panel shows. ShowKeys and Keys map the
 * VerificationKeys strings to and from the controls. Method "0" is XOR, "1" is ADD and "2" is CRC.
 * The Calc button runs one mask routine, which fills Data and DataLength. It then computes the
 * ADD, XOR and both CRC results from that same Data. The mask, checksum and CRC members pass the
 * form's Data and tables to the verification namespace.
 */
#include "frames/tfrm_crc.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cstdio>

#include "frames/core/verification.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::Named;

// Builds a named line edit whose initial text is read as Latin-1. Result fields pass readOnly true
// so that only Calc fills them.
QLineEdit* Edit(QWidget* parent, const char* name, const char* text, bool readOnly = false) {
  auto* e = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
  e->setReadOnly(readOnly);
  return e;
}

// Formats one int into a 32-byte buffer. The formats used here ("%d", "%02Xh", "%04Xh") stay well
// under that length for any int.
std::string Format(const char* fmt, int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

using toolkit::SetText;

using toolkit::Text;

}  // namespace

TfrmCRC::TfrmCRC() : TForm("frmCRC", "Frame verification") {
  Position = toolkit::TPosition::poScreenCenter;
  auto* top = new QVBoxLayout(this);
  auto* masks = new QGridLayout;
  txtPreambleMask = Edit(this, "txtPreambleMask", "");
  txtMask = Edit(this, "txtMask", "");
  masks->addWidget(new QLabel(QStringLiteral("Preamble mask"), this), 0, 0);
  masks->addWidget(txtPreambleMask, 0, 1);
  masks->addWidget(new QLabel(QStringLiteral("Ex : 00F "), this), 0, 2);
  masks->addWidget(new QLabel(QStringLiteral("Datas mask"), this), 1, 0);
  masks->addWidget(txtMask, 1, 1);
  masks->addWidget(new QLabel(QStringLiteral("Ex : FF FF FF 00 FF "), this), 1, 2);
  top->addLayout(masks);

  auto* method = new QGroupBox(QStringLiteral("Method :"), this);
  auto* methodRow = new QHBoxLayout(method);
  rdbADD = Named(new QRadioButton(QStringLiteral("ADD"), method), "rdbADD");
  rdbXOR = Named(new QRadioButton(QStringLiteral("XOR"), method), "rdbXOR");
  rdbCRC = Named(new QRadioButton(QStringLiteral("CRC"), method), "rdbCRC");
  // ADD starts checked. rdbADDClick at the end of the constructor shows its panel to match.
  rdbADD->setChecked(true);
  methodRow->addWidget(rdbADD);
  methodRow->addWidget(rdbXOR);
  methodRow->addWidget(rdbCRC);
  top->addWidget(method);

  // The three method panels lie on top of each other.
  methods_ = new QStackedLayout;
  panADD = Named(new QFrame(this), "panADD");
  {
    auto* g = new QGridLayout(panADD);
    g->addWidget(new QLabel(QStringLiteral("ADD"), panADD), 0, 0);
    chkADD_NOT = Named(new QCheckBox(QStringLiteral("NOT"), panADD), "chkADD_NOT");
    // Radio buttons that share a parent exclude each other unless they are in a button group. The
    // group keeps the 8-bit and 2-bit choice separate from the panel's other radios.
    auto* size = new QButtonGroup(panADD);
    rdbAdd8bits = Named(new QRadioButton(QStringLiteral("8 bits"), panADD), "rdbAdd8bits");
    rdbAdd2bits = Named(new QRadioButton(QStringLiteral("2 bits"), panADD), "rdbAdd2bits");
    size->addButton(rdbAdd8bits);
    size->addButton(rdbAdd2bits);
    rdbAdd8bits->setChecked(true);
    txtADDResult = Edit(panADD, "txtADDResult", "", true);
    txtADDResult_h = Edit(panADD, "txtADDResult_h", "", true);
    g->addWidget(chkADD_NOT, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Size"), panADD), 1, 1);
    g->addWidget(rdbAdd8bits, 1, 2);
    g->addWidget(rdbAdd2bits, 1, 3);
    g->addWidget(txtADDResult, 2, 0);
    g->addWidget(txtADDResult_h, 2, 1);
  }
  panXOR = Named(new QFrame(this), "panXOR");
  {
    auto* g = new QGridLayout(panXOR);
    g->addWidget(new QLabel(QStringLiteral("XOR"), panXOR), 0, 0);
    chkXOR_NOT = Named(new QCheckBox(QStringLiteral("NOT"), panXOR), "chkXOR_NOT");
    txtXORResult = Edit(panXOR, "txtXORResult", "", true);
    txtXORResult_h = Edit(panXOR, "txtXORResult_h", "", true);
    g->addWidget(chkXOR_NOT, 1, 0);
    g->addWidget(txtXORResult, 2, 0);
    g->addWidget(txtXORResult_h, 2, 1);
  }
  panCRC = Named(new QFrame(this), "panCRC");
  {
    auto* g = new QGridLayout(panCRC);
    const QString hint = QStringLiteral("Decimal values or Hexadecimal values. Ex: 4129 or 1021h");
    // The polynomial, initialization and XOR-out defaults are decimal text. ParseValue reads them
    // only when Calc runs.
    txtPolynome = Edit(panCRC, "txtPolynome", "29");
    txtInitialization = Edit(panCRC, "txtInitialization", "170");
    txtXOR = Edit(panCRC, "txtXOR", "0");
    int row = 0;
    // Each label and edit pair takes one grid row, the label in column 0 and the edit in column 1.
    // After the loop, row is 3, and the size radios go on that row.
    for (auto [label, edit] :
         {std::pair{"Polynomial", txtPolynome}, std::pair{"Initialization", txtInitialization},
          std::pair{"XOR output", txtXOR}}) {
      edit->setToolTip(hint);
      g->addWidget(new QLabel(QString::fromLatin1(label), panCRC), row, 0);
      g->addWidget(edit, row++, 1);
    }
    // Width and algorithm each get their own group. Without the groups, all four radios on panCRC
    // would be auto-exclusive siblings, and checking CRC-a would uncheck the width.
    auto* width = new QButtonGroup(panCRC);
    rdb8bits = Named(new QRadioButton(QStringLiteral("8"), panCRC), "rdb8bits");
    rdb16bits = Named(new QRadioButton(QStringLiteral("16"), panCRC), "rdb16bits");
    width->addButton(rdb8bits);
    width->addButton(rdb16bits);
    rdb8bits->setChecked(true);
    g->addWidget(new QLabel(QStringLiteral("Size :"), panCRC), row, 0);
    g->addWidget(rdb8bits, row, 1);
    g->addWidget(rdb16bits, row++, 2);
    auto* algorithm = new QButtonGroup(panCRC);
    rdbCRCa = Named(new QRadioButton(QStringLiteral("CRC-a"), panCRC), "rdbCRCa");
    rdbCRCb = Named(new QRadioButton(QStringLiteral("CRC-b"), panCRC), "rdbCRCb");
    algorithm->addButton(rdbCRCa);
    algorithm->addButton(rdbCRCb);
    rdbCRCa->setChecked(true);
    g->addWidget(new QLabel(QStringLiteral("Algorithm"), panCRC), row, 0);
    g->addWidget(rdbCRCa, row, 1);
    g->addWidget(rdbCRCb, row++, 2);
    txtCRC1 = Edit(panCRC, "txtCRC1", "", true);
    txtCRC1H = Edit(panCRC, "txtCRC1H", "", true);
    txtCRC2 = Edit(panCRC, "txtCRC2", "", true);
    txtCRC2H = Edit(panCRC, "txtCRC2H", "", true);
    g->addWidget(txtCRC1, row, 0);
    g->addWidget(txtCRC1H, row++, 1);
    g->addWidget(txtCRC2, row, 0);
    g->addWidget(txtCRC2H, row, 1);
  }
  methods_->addWidget(panADD);
  methods_->addWidget(panXOR);
  methods_->addWidget(panCRC);
  top->addLayout(methods_);

  auto* frame = new QGridLayout;
  // A sample preamble and data frame, so Calc gives results before anything is typed.
  txtFramePreamble = Edit(this, "txtFramePreamble", "00A");
  txtFrameDatas = Edit(this, "txtFrameDatas", "E CF 15 51 23 0E 6F 58 55 EA E0");
  butTest = Named(new QPushButton(QStringLiteral("Calc"), this), "butTest");
  SetDefaultButton(butTest);
  lblUsed = Named(new QLabel(this), "lblUsed");
  frame->addWidget(new QLabel(QStringLiteral("Frame Preamble"), this), 0, 0);
  frame->addWidget(txtFramePreamble, 0, 1);
  frame->addWidget(new QLabel(QStringLiteral("Frame Datas"), this), 1, 0);
  frame->addWidget(txtFrameDatas, 1, 1);
  frame->addWidget(butTest, 1, 2);
  frame->addWidget(new QLabel(QStringLiteral("Used:"), this), 2, 0);
  frame->addWidget(lblUsed, 2, 1);
  top->addLayout(frame);

  auto* notes = new QLabel(
      QStringLiteral("Notes :\n - always in hexadecimal without prefix\n - Preamble mask must "
                     "have the same length as in the Description\n - Frame Description Preamble "
                     "must be described in Hexa format"),
      this);
  notes->setStyleSheet(QStringLiteral("color: red;"));
  top->addWidget(notes);

  auto* buttons = new QHBoxLayout;
  butOK = Named(new QPushButton(QStringLiteral("Save"), this), "butOK");
  butCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "butCancel");
  SetCancelButton(butCancel);
  buttons->addStretch();
  buttons->addWidget(butOK);
  buttons->addWidget(butCancel);
  top->addLayout(buttons);
  // The size is fixed to the layout's preferred size, which is why this call comes after every
  // widget is added.
  setFixedSize(sizeHint());

  QObject::connect(rdbADD, &QRadioButton::clicked, this, [this] { rdbADDClick(); });
  QObject::connect(rdbXOR, &QRadioButton::clicked, this, [this] { rdbXORClick(); });
  QObject::connect(rdbCRC, &QRadioButton::clicked, this, [this] { rdbCRCClick(); });
  QObject::connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
  QObject::connect(butTest, &QPushButton::clicked, this, [this] { butTestClick(); });
  // setChecked in the constructor emits no clicked signal, so the ADD panel is brought to the
  // front by hand.
  rdbADDClick();
}

// The verification routine fills Data and the text of the digits it used. DataLength and the Used
// label are updated even when the routine fails.
bool TfrmCRC::ApplyMask(std::string_view mask, std::string_view data) {
  std::string used;
  const bool ok = verification::ApplyMask(mask, data, Data, &used);
  DataLength = static_cast<int>(Data.size());
  lblUsed->setText(toolkit::ToQ(used));
  return ok;
}

// The 2-bit routine reports no used digits, so lblUsed keeps whatever the last byte-mode run
// showed.
bool TfrmCRC::ApplyMask2Bits(std::string_view mask, std::string_view data) {
  const bool ok = verification::ApplyMask2Bits(mask, data, Data);
  DataLength = static_cast<int>(Data.size());
  return ok;
}

// Reads the Data left by the last mask routine; invert is passed on unchanged.
int TfrmCRC::ChecksumAdd(bool invert) const {
  return verification::ChecksumAdd(Data, invert);
}

int TfrmCRC::ChecksumXor(bool invert) const {
  return verification::ChecksumXor(Data, invert);
}

// crcB selects the second algorithm variant. The member table is passed along with the parsed
// polynomial, initialization and XOR-out values.
std::uint8_t TfrmCRC::Crc8(bool crcB, int poly, int init, int xorout) {
  return verification::Crc8(Data, crcB, poly, init, xorout, Crc8Table);
}

std::uint16_t TfrmCRC::Crc16(bool crcB, int poly, int init, int xorout) {
  return verification::Crc16(Data, crcB, poly, init, xorout, Crc16Table);
}

// A bad value opens an error box that shows the text, and then reads as 0. Calc therefore
// continues with 0 in place of that value.
int TfrmCRC::ParseValue(std::string_view text) {
  if (const auto v = verification::ParseCrcNumber(text)) return *v;
  toolkit::MessageBox("Syntax error with the value\n" + verification::CrcNumberShownText(text),
                      "ERROR", toolkit::MsgButtons::Ok, toolkit::MsgIcon::Error);
  return 0;
}

std::string TfrmCRC::RemoveBlanks(std::string_view text) {
  return verification::RemoveBlanks(text);
}

// setChecked emits no clicked signal, so each branch calls the matching click handler to switch
// the panel. Any Method other than "0", "1" or "2" leaves the controls as they were. For CRC, a
// Size other than "8" or "16", or a CRCx other than "a" or "b", keeps the previous choice.
void TfrmCRC::ShowKeys(const VerificationKeys& k) {
  SetText(txtMask, k.Mask);
  SetText(txtPreambleMask, k.PMask);
  if (k.Method == "0") {
    rdbXOR->setChecked(true);
    rdbXORClick();
    chkXOR_NOT->setChecked(k.Not == "1");
  } else if (k.Method == "1") {
    (k.TwoBits == "1" ? rdbAdd2bits : rdbAdd8bits)->setChecked(true);
    rdbADD->setChecked(true);
    rdbADDClick();
    chkADD_NOT->setChecked(k.Not == "1");
  } else if (k.Method == "2") {
    rdbCRC->setChecked(true);
    rdbCRCClick();
    SetText(txtPolynome, k.Poly);
    SetText(txtInitialization, k.Init);
    SetText(txtXOR, k.Xor);
    if (k.Size == "8") rdb8bits->setChecked(true);
    if (k.Size == "16") rdb16bits->setChecked(true);
    if (k.CRCx == "a") rdbCRCa->setChecked(true);
    if (k.CRCx == "b") rdbCRCb->setChecked(true);
  }
}

// Anything that is neither XOR nor ADD is stored as CRC. The keys of the methods not chosen stay
// as empty strings.
VerificationKeys TfrmCRC::Keys() const {
  VerificationKeys k;
  k.Mask = Text(txtMask);
  k.PMask = Text(txtPreambleMask);
  if (rdbXOR->isChecked()) {
    k.Method = "0";
    k.Not = chkXOR_NOT->isChecked() ? "1" : "0";
  } else if (rdbADD->isChecked()) {
    k.Method = "1";
    k.Not = chkADD_NOT->isChecked() ? "1" : "0";
    k.TwoBits = rdbAdd2bits->isChecked() ? "1" : "0";
  } else {
    k.Method = "2";
    k.Poly = Text(txtPolynome);
    k.Init = Text(txtInitialization);
    k.Xor = Text(txtXOR);
    k.Size = rdb8bits->isChecked() ? "8" : "16";
    k.CRCx = rdbCRCa->isChecked() ? "a" : "b";
  }
  return k;
}

// These three handlers only switch the visible panel. The choices on the hidden panels are kept.
void TfrmCRC::rdbADDClick() {
  methods_->setCurrentWidget(panADD);
}
void TfrmCRC::rdbXORClick() {
  methods_->setCurrentWidget(panXOR);
}
void TfrmCRC::rdbCRCClick() {
  methods_->setCurrentWidget(panCRC);
}
void TfrmCRC::butOKClick() {
  SetModalResult(toolkit::mrOk);
}
void TfrmCRC::butCancelClick() {
  SetModalResult(toolkit::mrCancel);
}

// Example: the preamble mask "00F" has 3 digits, and the preamble "A" becomes "00000000A". Its
// last 3 digits, "00A", are kept. With the preamble "1234" the kept digits are "234". With an
// empty preamble mask, the preamble is dropped entirely. The data mask gets 50 extra '0' digits,
// so frame digits beyond the typed mask meet '0' mask digits, up to 50 of them.
void TfrmCRC::butTestClick() {
  const std::string pm = RemoveBlanks(Text(txtPreambleMask));
  const std::string dm = RemoveBlanks(Text(txtMask)) + std::string(50, '0');
  std::string fp = "00000000" + RemoveBlanks(Text(txtFramePreamble));
  fp = fp.substr(fp.size() > pm.size() ? fp.size() - pm.size() : 0);
  const std::string fd = RemoveBlanks(Text(txtFrameDatas));

  // The ADD size radio picks the mask routine for the whole run, whatever method is selected, so
  // the XOR and CRC results use that same Data.
  const bool byteMode = rdbAdd8bits->isChecked();
  const bool ok = byteMode ? ApplyMask(pm + dm, fp + fd) : ApplyMask2Bits(pm + dm, fp + fd);
  // All eight result fields are cleared so that no result from an earlier frame stays beside the
  // error.
  if (!ok) {
    for (QLineEdit* e : {txtADDResult, txtADDResult_h, txtXORResult, txtXORResult_h, txtCRC1,
                         txtCRC1H, txtCRC2, txtCRC2H})
      e->clear();
    toolkit::MessageBox("The frame cannot be verified: masks and frame must be hexadecimal digits",
                        "ERROR", toolkit::MsgButtons::Ok, toolkit::MsgIcon::Error);
    return;
  }

  // The sum is cut to the chosen size. Example: a sum of 0x1F3 shows as 243 / F3h in 8-bit mode
  // and as 3 / 03h in 2-bit mode.
  const int add = ChecksumAdd(chkADD_NOT->isChecked()) & (byteMode ? 0xFF : 0x03);
  SetText(txtADDResult, Format("%d", add));
  SetText(txtADDResult_h, Format("%02Xh", add));
  // The XOR result is shown without masking.
  const int x = ChecksumXor(chkXOR_NOT->isChecked());
  SetText(txtXORResult, Format("%d", x));
  SetText(txtXORResult_h, Format("%02Xh", x));

  // The values are parsed in this order. Each bad value shows its own error box before the CRCs
  // run with 0 in its place.
  const int init = ParseValue(Text(txtInitialization));
  const int poly = ParseValue(Text(txtPolynome));
  const int xorout = ParseValue(Text(txtXOR));
  const bool wide = rdb16bits->isChecked();
  const char* hexFormat = wide ? "%04Xh" : "%02Xh";
  // Both algorithm variants are always computed, so the two result rows can be compared. The hex
  // width follows the 8-bit or 16-bit choice.
  const int a = wide ? Crc16(false, poly, init, xorout) : Crc8(false, poly, init, xorout);
  const int b = wide ? Crc16(true, poly, init, xorout) : Crc8(true, poly, init, xorout);
  SetText(txtCRC1, Format("%d", a));
  SetText(txtCRC1H, Format(hexFormat, a));
  SetText(txtCRC2, Format("%d", b));
  SetText(txtCRC2H, Format(hexFormat, b));
}
