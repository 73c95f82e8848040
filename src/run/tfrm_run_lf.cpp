// The run window's LF side: the session's frames and carriers, the stop of the manual frame on
// the Tx board, and the LF level panel with the rule that guards levels above the authorised
// one.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "boardlink/boards.h"
#include "model/configuration.h"
#include "run/tfrm_run.h"
#include "session/run_host.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"

// Builds the LF level panel and keeps its slider, percentage box and maximum bar matched to
// session_.ShownLFLevel and session_.LevelMax. A new level goes through session_.ApplyLevel. When
// the session refuses it, the panel is disabled and the host asks the question, and AcceptLFLevel
// or RefuseLFLevel later enable the panel again. MoveLevelSlider raises settingSlider_ around its
// move so that a change made by code is shown but not applied. The other methods forward frame,
// carrier and level work to the session.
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
  // The maximum bar is 5 px per level plus 2, so a LevelMax of 10 gives 52 px. ShowLFLevel resizes
  // it with the same formula.
  shaLevelMax->setGeometry(30, 30, session_.LevelMax * 5 + 2, 4);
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

  // Every move shows the new level. While the thumb is being dragged, applying it waits for
  // sliderReleased.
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
  // The flag is raised only around setValue, so the valueChanged handler updates the display but
  // does not apply the level.
  settingSlider_ = true;
  trbPuissanceLF->setValue(position);
  settingSlider_ = false;
}

std::string TfrmRun::SendLFFrame(int frameIndex, int count, int interframe) {
  return session_.SendLFFrame(frameIndex, count, interframe);
}

std::string TfrmRun::SendLFCarrier(std::int64_t durationMs) {
  return session_.SendLFCarrier(durationMs);
}

int TfrmRun::ApplyFrameParameters(int frameIndex, const std::string& value1,
                                  const std::string& value2, const std::string& value3) {
  return session_.ApplyFrameParameters(frameIndex, value1, value2, value3);
}

int TfrmRun::CountTxSentFrames() {
  return session_.CountTxSentFrames();
}

void TfrmRun::butSendStopClick() {
  StopManualFrame();
}

void TfrmRun::StopManualFrame() {
  session_.StopManualFrame();
}

void TfrmRun::ShowLFLevel() {
  const int shown = session_.ShownLFLevel;
  const int max = session_.LevelMax;
  shaLevelMax->resize(max * 5 + 2, shaLevelMax->height());
  // The shown level is clamped into the table's range before kLFLevels is indexed.
  lblLFPower->setText(QString::number(kLFLevels[std::clamp(shown, 0, kLFLevelCount - 1)].percent) +
                      QStringLiteral("%"));
  // A level at or below LevelMax shows black text on green; above it, white text on red.
  const bool allowed = shown <= max;
  shaPourcentage->setStyleSheet(allowed ? QStringLiteral("background: rgb(193, 255, 193);")
                                        : QStringLiteral("background: rgb(255, 0, 0);"));
  lblLFPower->setStyleSheet(allowed ? QStringLiteral("color: black;")
                                    : QStringLiteral("color: white;"));
}

void TfrmRun::ShowLevelQuestion(bool admin) {
  // The sender waits for the answer.
  panLF->setEnabled(false);
  // LFSenderChanged reads whether panLF is enabled, so this call disables Send while the question
  // is open.
  LFSenderChanged();
  host_.ShowLevelQuestion(admin);
}

void TfrmRun::SetLFLevelPercent(int percent) {
  session_.SetLevelPercent(percent);  // told back as LevelChanged
}

void TfrmRun::trbPuissanceLFChange() {
  session_.ShownLFLevel = trbPuissanceLF->value();
  ShowLFLevel();
}

void TfrmRun::trbPuissanceLFMouseUp() {
  ApplyLFLevel();
}

void TfrmRun::butLFClick(QPushButton* sender) {
  const int step = sender == butLFHaut ? 1 : -1;
  // The step is +1 or -1, then clamped to the table, so "-" at level 0 stays at 0.
  const int level = std::clamp(session_.ShownLFLevel + step, 0, kLFLevelCount - 1);
  // The slider is moved through MoveLevelSlider so that valueChanged does not apply the level as
  // well; it is then applied exactly once.
  MoveLevelSlider(level);
  ApplyLFLevel();
}

void TfrmRun::ApplyLFLevel() {
  // On a refusal the display is left as trbPuissanceLFChange drew it until the answer comes.
  if (!session_.ApplyLevel(trbPuissanceLF->value())) {
    ShowLevelQuestion(AdminAccess());
    return;
  }
  ShowLFLevel();
}

void TfrmRun::AcceptLFLevel() {
  session_.AcceptLevel(trbPuissanceLF->value());
  panLF->setEnabled(true);
  LFSenderChanged();
  ShowLFLevel();
}

void TfrmRun::RefuseLFLevel() {
  session_.RefuseLevel();
  // After a refusal the slider goes back to LevelMax.
  MoveLevelSlider(session_.LevelMax);
  panLF->setEnabled(true);
  LFSenderChanged();
  ShowLFLevel();
}

void TfrmRun::RestoreLFLevel() {
  RefuseLFLevel();
}

void TfrmRun::butFixClick() {
  // When the session does not fix the new maximum, nothing is redrawn.
  if (!session_.FixLevelMax(trbPuissanceLF->value())) return;
  ShowLFLevel();
}
