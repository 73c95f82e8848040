// Service functions of the run window: the endurance cycling ("+ENDURANCES"), the test row
// pushed into the read lists, the trace panel's Copy and Clear, and the alert icon.
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "run/image_index.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "toolkit/core/program_args.h"
#include "toolkit/qt_text.h"

namespace {

const char* const kTestRow =
    "_RTime=\"0.0\" _ATime=\"10/2/2013 10:51:58 PM\" _PTime=\"1803.712\" "
    "Channel=\"2-RF 433.92MHz\" Desc=\"ContentFrame\" Hex=\"CECF155143BB6D0C904A06[SSS]\" "
    "Code=\"CE\" ID=\"CF155143\" Data1=\"BB\" Data2=\"6D\" Data3=\"0C\" Temperature=\"90\" "
    "Data5=\"4A\" CRC=\"06\" CKSCalc=\"B3\" CKSGood=\"0\"";
const char* const kTestHexa = "Test HEXA";

bool Endurances() {
  return toolkit::FirstArgument().find("+ENDURANCES") != std::string::npos;
}

// The double clicks and the click of the labels that stand for images.
class ServiceClicks : public QObject {
 public:
  explicit ServiceClicks(TfrmRun* run) : QObject(run), run_(run) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick && watched == run_->imgOrvoRx) {
      run_->imgOrvoRxDblClick();
      return true;
    }
    if (type == QEvent::MouseButtonDblClick && watched == run_->lblLED_RX) {
      run_->lblLED_RXDblClick();
      return true;
    }
    if (type == QEvent::MouseButtonRelease && watched == run_->imgAlertON) {
      run_->imgAlertONClick();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TfrmRun* run_;
};

}  // namespace

void TfrmRun::BuildServiceControls() {
  butTracesCopie = new QPushButton(QStringLiteral("Copy"), panDLLTraces);
  butTracesCopie->setObjectName("butTracesCopie");
  butTracesCopie->setGeometry(4, 4, 60, 22);
  butClearDLLTraces = new QPushButton(QStringLiteral("Clear"), panDLLTraces);
  butClearDLLTraces->setObjectName("butClearDLLTraces");
  butClearDLLTraces->setGeometry(68, 4, 60, 22);
  lstTraces->setGeometry(4, 30, 392, 266);
  QObject::connect(butTracesCopie, &QPushButton::clicked, this, [this] { butTracesCopieClick(); });
  QObject::connect(butClearDLLTraces, &QPushButton::clicked, this,
                   [this] { butClearDLLTracesClick(); });
  auto* clicks = new ServiceClicks(this);
  for (QLabel* l : {imgOrvoRx, lblLED_RX, imgAlertON}) l->installEventFilter(clicks);
}

void TfrmRun::tmrEndurancesStartStopTimer() {
  if (!Endurances()) {
    tmrEndurancesStartStop->stop();
    return;
  }
  // The timer keeps running, so that the ticks come every 4 s whatever a start takes. It is
  // started again here because Qt holds a timer's tick back while that timer's own handler runs:
  // a start that outlasts the interval then still meets the next tick.
  tmrEndurancesStartStop->start();
  ++EnduranceTag;
  lblLED_TX->setText(QString::number(EnduranceTag / 2));
  if (session_.RxLamp == RunSession::BoardLamp::NotAnswered) {
    tmrEndurancesStartStop->stop();
    return;
  }
  switch (session_.State) {
    case RunSession::RunState::Starting:
      // A run is on from early in its start, so the tick stops it; the start ends at its next
      // step.
      StopRun();
      break;
    case RunSession::RunState::Stopping:
      // The tick's start cannot begin inside the stop: it follows it.
      enduranceStartAfterStop_ = true;
      break;
    default:
      butRunClick();
      break;
  }
}

void TfrmRun::EnduranceStartAfterStop() {
  if (!enduranceStartAfterStop_ || session_.State != RunSession::RunState::Idle) return;
  enduranceStartAfterStop_ = false;
  // From the message loop, once the stop has returned.
  QTimer::singleShot(0, this, [this] {
    // Not when the cycling has ended (or the window closed) meanwhile.
    if (tmrEndurancesStartStop->isActive() && session_.State == RunSession::RunState::Idle &&
        !session_.Running)
      butRunClick();
  });
}

void TfrmRun::imgOrvoRxDblClick() {
  if (!Endurances()) return;
  tmrEndurancesStartStop->start();
  session_.SetRxLamp(RunSession::BoardLamp::Answered);
}

void TfrmRun::lblLED_RXDblClick() {
  session_.Engine->Rows.ReadList1.emplace_back(kTestRow);
  session_.Engine->Rows.ReadList2.emplace_back(kTestHexa);
  lstFull->addItem(toolkit::ToQ(kTestRow));
}

void TfrmRun::butTracesCopieClick() {
  QString text;
  for (int i = 0; i < lstTraces->count(); ++i) {
    if (i > 0) text += QStringLiteral("\r\n");
    text += lstTraces->item(i)->text();
  }
  QGuiApplication::clipboard()->setText(text);
}

void TfrmRun::butClearDLLTracesClick() {
  lstTraces->clear();
}

void TfrmRun::imgAlertONClick() {
  alert_.show();
}
