// The run window's LF side: frames, carriers and stops on the Tx board, and the LF level
// panel with the rule that guards levels above the authorised one.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "boardlink/boards.h"
#include "frames/core/chip_encoder.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/lf_limits.h"
#include "model/configuration.h"
#include "run/image_index.h"
#include "run/tfrm_run.h"
#include "session/run_host.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"

namespace {

// The frame command is at most 256 bytes.
constexpr std::size_t kMaxCommandText = 512;

std::uint8_t LevelCode(int index) {
  return kLFLevels[std::clamp(index, 0, kLFLevelCount - 1)].code;
}

// Replaces the first blank-delimited occurrence of token in work by value.
void ReplaceToken(std::string& work, const std::string& token, const std::string& value) {
  for (std::size_t at = work.find(token); at != std::string::npos; at = work.find(token, at + 1)) {
    const std::size_t end = at + token.size();
    const bool startsToken = at == 0 || work[at - 1] == ' ';
    const bool endsToken = end == work.size() || work[end] == ' ';
    if (startsToken && endsToken) {
      work.replace(at, token.size(), value);
      return;
    }
  }
}

}  // namespace

void TfrmRun::BuildLFPanel() {
  panLF = new QFrame(this);
  panLF->setObjectName("panLF");
  panLF->setFrameShape(QFrame::StyledPanel);
  panLF->setGeometry(150, 2, 330, 38);
  auto button = [this](const char* name, const char* text, int x, int w) {
    auto* b = new QPushButton(QString::fromLatin1(text), panLF);
    b->setObjectName(name);
    b->setGeometry(x, 6, w, 24);
    return b;
  };
  butLFBas = button("butLFBas", "-", 4, 22);
  trbPuissanceLF = new QSlider(Qt::Horizontal, panLF);
  trbPuissanceLF->setObjectName("trbPuissanceLF");
  trbPuissanceLF->setGeometry(30, 4, 150, 24);
  trbPuissanceLF->setRange(0, kLFLevelCount - 1);
  trbPuissanceLF->setPageStep(4);
  shaLevelMax = new QFrame(panLF);
  shaLevelMax->setObjectName("shaLevelMax");
  shaLevelMax->setGeometry(30, 30, LevelMax * 5 + 2, 4);
  shaLevelMax->setStyleSheet(QStringLiteral("background: rgb(0, 0, 160);"));
  butLFHaut = button("butLFHaut", "+", 184, 22);
  shaPourcentage = new QFrame(panLF);
  shaPourcentage->setObjectName("shaPourcentage");
  shaPourcentage->setGeometry(210, 6, 56, 24);
  lblLFPower = new QLabel(QStringLiteral("0%"), shaPourcentage);
  lblLFPower->setObjectName("lblLFPower");
  lblLFPower->setGeometry(0, 0, 56, 24);
  lblLFPower->setAlignment(Qt::AlignCenter);
  butFix = button("butFix", "Fix", 272, 50);
  butFix->setToolTip(QStringLiteral("Fix the actual value as the maximum authorized power level"));

  QObject::connect(trbPuissanceLF, &QSlider::valueChanged, this, [this] {
    trbPuissanceLFChange();
    // Keys, the wheel and clicks on the groove move the level as a release of the mouse does.
    if (!settingSlider_ && !trbPuissanceLF->isSliderDown()) ApplyLFLevel();
  });
  QObject::connect(trbPuissanceLF, &QSlider::sliderReleased, this,
                   [this] { trbPuissanceLFMouseUp(); });
  QObject::connect(butLFHaut, &QPushButton::clicked, this, [this] { butLFClick(butLFHaut); });
  QObject::connect(butLFBas, &QPushButton::clicked, this, [this] { butLFClick(butLFBas); });
  QObject::connect(butFix, &QPushButton::clicked, this, [this] { butFixClick(); });
}

bool TfrmRun::AdminAccess() const {
  return host_.AdminAccess();
}

void TfrmRun::MoveLevelSlider(int position) {
  settingSlider_ = true;
  trbPuissanceLF->setValue(position);
  settingSlider_ = false;
}

std::string TfrmRun::LFFrameRefusal(int frameIndex, int count, int interframe) const {
  if (count < 0 || count > kMaxLFCount)
    return "the count must be 0 to " + std::to_string(kMaxLFCount) + ", not " +
           std::to_string(count);
  if (interframe < 0 || interframe > kMaxLFInterframe)
    return "the interframe must be 0 to " + std::to_string(kMaxLFInterframe) + " ms, not " +
           std::to_string(interframe);
  const TLFEMI* entry = LFFrameEntryAt(frameIndex);
  if (!entry) return "no LF frame " + std::to_string(frameIndex);
  if (entry->CommandText.empty()) {
    // The builder refused the frame; its reason again, for the caller's own line.
    const std::string fault = BuildFrameCommand(*entry).Fault;
    return "the frame '" + entry->FrameName + "' has no command" +
           (fault.empty() ? std::string() : ": " + fault);
  }
  if (entry->CommandText.size() > kMaxCommandText)
    return "the frame '" + entry->FrameName + "' is longer than 256 bytes";
  return {};
}

std::string TfrmRun::LFCarrierRefusal(std::int64_t durationMs) {
  if (durationMs < kMinCarrierMs || durationMs > kMaxCarrierMs)
    return "the duration must be " + std::to_string(kMinCarrierMs) + " to " +
           std::to_string(kMaxCarrierMs) + " ms, not " + std::to_string(durationMs);
  return {};
}

std::string TfrmRun::SendLFFrame(int frameIndex, int count, int interframe) {
  if (std::string refusal = LFFrameRefusal(frameIndex, count, interframe); !refusal.empty())
    return refusal;
  const TLFEMI* entry = LFFrameEntryAt(frameIndex);
  const std::string bytes = FrameCommandBytes(entry->CommandText, static_cast<std::uint8_t>(count),
                                              static_cast<std::uint8_t>(interframe));
  const bool waitReply = session_.Settings.Hardware.TxEnabled;
  const int reply = boards_.Tx().SendFrame(LevelCode(LFLevelIndex), bytes, waitReply,
                                           [this] { return session_.Running; });
  if (reply == -2) return {};  // the run stopped while the board was silent
  if (session_.Running) SetImageIndex(imgOrvoTx, reply == 0xFC ? 3 : 4);
  return {};
}

std::string TfrmRun::SendLFCarrier(std::int64_t durationMs) {
  if (std::string refusal = LFCarrierRefusal(durationMs); !refusal.empty()) return refusal;
  const int reply = boards_.Tx().SendCarrier(LevelCode(LFLevelIndex), durationMs);
  SetImageIndex(imgOrvoTx, reply == 0xED ? 3 : 4);
  return {};
}

int TfrmRun::ApplyFrameParameters(int frameIndex, const std::string& value1,
                                  const std::string& value2, const std::string& value3) {
  TLFEMI* entry = LFFrameEntryAt(frameIndex);
  if (!entry) return 1;
  if (entry->ParamCount == 0) {
    entry->SendChips = entry->Chips;
    return 0;
  }
  const std::string* values[3] = {&value1, &value2, &value3};
  std::string work = entry->Chips;
  for (int i = 0; i < entry->ParamCount && i < kLFMaxParams; ++i) {
    std::string v = EncodeFrameText(*values[i], entry->Inverted == 1 ? 1 : 0);
    // Chips are '0' and '1', which sort before '@'; the encoder's faults begin with a letter.
    if (std::string_view(v) > "@") {
      toolkit::ShowMessage(v);
      entry->SendChips.clear();
      return 1;
    }
    const int size = entry->ParamSize[static_cast<std::size_t>(i)];
    if (size != -1) {
      const std::size_t keep = 2 * static_cast<std::size_t>(std::max(size, 0));
      if (v.size() > keep) v.erase(0, v.size() - keep);
    }
    ReplaceToken(work, "@" + entry->ParamToken[static_cast<std::size_t>(i)], v);
  }
  work.erase(std::remove(work.begin(), work.end(), ' '), work.end());
  entry->SendChips = work;
  return 0;
}

int TfrmRun::CountTxSentFrames() {
  return boards_.Tx().CountSentFrames();
}

void TfrmRun::butSendStopClick() {
  StopManualFrame();
}

void TfrmRun::StopManualFrame() {
  butSendStop->hide();
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint8_t stop = 0x00;
    boards_.Tx().Write({&stop, 1});
    for (int round = 0; round < 50; ++round) {
      toolkit::SleepPumping(10);
      if (iStateLF == lf::kManualReady) return;
    }
    if (!panDLLTraces->isHidden())
      lstTraces->addItem(QStringLiteral("*********** Retry STOPF ************"));
  }
}

void TfrmRun::ShowLFLevel() {
  shaLevelMax->resize(LevelMax * 5 + 2, shaLevelMax->height());
  lblLFPower->setText(
      QString::number(kLFLevels[std::clamp(ShownLFLevel, 0, kLFLevelCount - 1)].percent) +
      QStringLiteral("%"));
  const bool allowed = ShownLFLevel <= LevelMax;
  shaPourcentage->setStyleSheet(allowed ? QStringLiteral("background: rgb(193, 255, 193);")
                                        : QStringLiteral("background: rgb(255, 0, 0);"));
  lblLFPower->setStyleSheet(allowed ? QStringLiteral("color: black;")
                                    : QStringLiteral("color: white;"));
}

void TfrmRun::ShowLevelQuestion(bool admin) {
  // The answer gives Send back as it was (a question never enables it outside a manual run).
  if (panLF->isEnabled()) sendEnabledBeforeQuestion_ = butSend->isEnabled();
  panLF->setEnabled(false);
  butSend->setEnabled(false);
  toolkit::TForm* window = admin ? host_.LFConfirmWindow() : host_.LFStopWindow();
  if (!window) return;
  window->show();
  window->raise();
}

void TfrmRun::SetLFLevelPercent(int percent) {
  int level = NearestLFLevel(percent);
  const bool admin = AdminAccess();
  if (!admin && level > LevelMax) level = LevelMax;
  // No window: a peer, the library or a script asks for the level, and nobody may be there to
  // answer one. Only an Admin's own move of the track bar is confirmed.
  ShownLFLevel = level;
  MoveLevelSlider(level);
  LFLevelIndex = level;
  ShowLFLevel();
}

void TfrmRun::trbPuissanceLFChange() {
  ShownLFLevel = trbPuissanceLF->value();
  ShowLFLevel();
}

void TfrmRun::trbPuissanceLFMouseUp() {
  ApplyLFLevel();
}

void TfrmRun::butLFClick(QPushButton* sender) {
  const int step = sender == butLFHaut ? 1 : -1;
  const int level = std::clamp(ShownLFLevel + step, 0, kLFLevelCount - 1);
  MoveLevelSlider(level);
  ApplyLFLevel();
}

void TfrmRun::ApplyLFLevel() {
  const int pos = trbPuissanceLF->value();
  const bool admin = AdminAccess();
  if (pos > LevelMax) {
    if (admin && LevelConfirmed == 1) {
      ShownLFLevel = pos;
      LFLevelIndex = pos;
      ShowLFLevel();
    } else {
      ShowLevelQuestion(admin);
    }
    return;
  }
  ShownLFLevel = pos;
  LevelConfirmed = 0;
  LFLevelIndex = pos;
  ShowLFLevel();
}

void TfrmRun::AcceptLFLevel() {
  ShownLFLevel = trbPuissanceLF->value();
  LevelConfirmed = 1;
  LFLevelIndex = ShownLFLevel;
  panLF->setEnabled(true);
  butSend->setEnabled(sendEnabledBeforeQuestion_);
  ShowLFLevel();
}

void TfrmRun::RefuseLFLevel() {
  ShownLFLevel = LevelMax;
  MoveLevelSlider(LevelMax);
  LevelConfirmed = 0;
  panLF->setEnabled(true);
  butSend->setEnabled(sendEnabledBeforeQuestion_);
  ShowLFLevel();
}

void TfrmRun::RestoreLFLevel() {
  RefuseLFLevel();
}

void TfrmRun::butFixClick() {
  if (!AdminAccess()) return;
  LevelMax = trbPuissanceLF->value();
  ShowLFLevel();
  toolkit::SetModified();
}

int TfrmRun::StartLevel() const {
  if (ShownLFLevel <= LevelMax) return ShownLFLevel;
  // Above the maximum only an Admin's level that is in force: confirmed, or asked for by a
  // command. A level still waiting for its answer is not.
  const bool granted = LevelConfirmed == 1 || LFLevelIndex == ShownLFLevel;
  return AdminAccess() && granted ? ShownLFLevel : LevelMax;
}
