// The frame verification window: the verification settings of one RF description, its
// simulation ("Calc"), and the mask, checksum and CRC routines that the decoder calls too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/form.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedLayout;

// The verification keys of an RF description, as the dialog shows and returns them.
struct VerificationKeys {
  std::string Mask, PMask, Method, Not, Poly, Init, Xor, Size, CRCx, TwoBits;
};

class TfrmCRC : public toolkit::TForm {
 public:
  TfrmCRC();

  // A mask routine fills Data, then one checksum or CRC routine reads it. False when the frame
  // holds a character that is not a hexadecimal digit where one is read: it cannot be checked.
  bool ApplyMask(std::string_view mask, std::string_view data);
  bool ApplyMask2Bits(std::string_view mask, std::string_view data);
  int ChecksumAdd(bool invert) const;
  int ChecksumXor(bool invert) const;
  std::uint8_t Crc8(bool crcB, int poly, int init, int xorout);
  std::uint16_t Crc16(bool crcB, int poly, int init, int xorout);
  // A CRC number; a bad one is reported ("ERROR") and reads as 0.
  int ParseValue(std::string_view text);
  static std::string RemoveBlanks(std::string_view text);

  // Sets the dialog to a description's keys before it is shown.
  void ShowKeys(const VerificationKeys& keys);
  // The keys the dialog holds; those its method does not use are empty.
  VerificationKeys Keys() const;

  void rdbADDClick();
  void rdbXORClick();
  void rdbCRCClick();
  void butOKClick();
  void butCancelClick();
  void butTestClick();

  int DataLength = 0;
  std::vector<std::uint8_t> Data;
  std::array<std::uint8_t, 256> Crc8Table{};
  std::array<std::uint16_t, 256> Crc16Table{};

  QLineEdit* txtPreambleMask;
  QLineEdit* txtMask;
  QRadioButton* rdbADD;
  QRadioButton* rdbXOR;
  QRadioButton* rdbCRC;
  QFrame* panADD;
  QCheckBox* chkADD_NOT;
  QRadioButton* rdbAdd8bits;
  QRadioButton* rdbAdd2bits;
  QLineEdit* txtADDResult;
  QLineEdit* txtADDResult_h;
  QFrame* panXOR;
  QCheckBox* chkXOR_NOT;
  QLineEdit* txtXORResult;
  QLineEdit* txtXORResult_h;
  QFrame* panCRC;
  QLineEdit* txtPolynome;
  QLineEdit* txtInitialization;
  QLineEdit* txtXOR;
  QRadioButton* rdb8bits;
  QRadioButton* rdb16bits;
  QRadioButton* rdbCRCa;
  QRadioButton* rdbCRCb;
  QLineEdit* txtCRC1;
  QLineEdit* txtCRC1H;
  QLineEdit* txtCRC2;
  QLineEdit* txtCRC2H;
  QLineEdit* txtFramePreamble;
  QLineEdit* txtFrameDatas;
  QPushButton* butTest;
  QLabel* lblUsed;
  QPushButton* butOK;
  QPushButton* butCancel;

 private:
  QStackedLayout* methods_;
};
