// The reception: the tick thread that moves the Rx board's bytes into the receive ring, its
// silence reports and the watch over the box's ports; the drain of the ring on tmrAcquisitions.
#include <cstdio>
#include <ctime>
#include <string>

#include "boardlink/boards.h"
#include "platform/serial_port.h"
#include "run/core/mm_timer.h"
#include "session/run_engine.h"
#include "session/run_host.h"
#include "session/run_session.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/program_args.h"

bool RunSession::StartReception() {
  StopReception();
  ReceiveRing.Reset();
  RingDrain.Reset();
  Reception.NoDataCount = 0;
  Reception.TickReads = 0;
  Reception.TickReadsMax = 0;
  Reception.PortLost = false;
  NoReceptCount = 0;
  Tell([](RunObserver& o) { o.SilenceCountChanged(); });
  rxPort_ = boards_.Rx().Port();
  rxEnabled_ = Settings.Hardware.RxEnabled;
  reception_.fetch_add(1);
  timer_ = std::make_unique<TMMTimer>();
  timer_->SetInterval(50);
  timer_->SetResolution(2);
  timer_->SetType(etPeriodic);
  if (timer_->TimerId == 0) {
    timer_.reset();
    Tell([](RunObserver& o) { o.MessageToShow("The reception timer could not be started"); });
    return false;
  }
  timer_->OnMMTimer = [this](TMMTimer*) { ReceiveTick(); };
  timer_->Enabled = true;
  return true;
}

void RunSession::StopReception() {
  if (!timer_) return;
  timer_->Enabled = false;
  timer_.reset();  // waits for a running tick
}

int RunSession::ReadRingByte() {
  return ReceiveRing.ReadByte();
}

void RunSession::ReceiveTick() {
  if (!rxEnabled_.load()) return;
  platform::SerialPort* port = rxPort_;
  // A read error counts as an empty read; a device that is gone is told apart only after one.
  const int reports = ReceptionTick(
      [port](std::uint8_t* buffer, std::size_t max) { return port ? port->Read(buffer, max) : 0; },
      ReceiveRing, Reception);
  if (port && Reception.NoDataCount.load(std::memory_order_relaxed) > 0 && port->Gone())
    Reception.PortLost.store(true);
  const unsigned reception = reception_.load();
  for (int i = 0; i < reports; ++i) {
    // A report that arrives after the session is gone finds nobody to tell.
    toolkit::PostToMessageLoop([alive = std::weak_ptr<RunSession*>(alive_), reception] {
      if (const std::shared_ptr<RunSession*> session = alive.lock())
        (*session)->SilenceReported(reception);
    });
  }
}

void RunSession::SilenceReported(unsigned reception) {
  // A report of an earlier reception, or one that came after the stop, is ignored.
  if (!Running || reception != reception_.load()) return;
  ++NoReceptCount;
  Tell([](RunObserver& o) { o.SilenceCountChanged(); });
  if (NoReceptCount == 2) BrokenDialog();
}

bool RunSession::CheckBoxPorts() {
  if (!Running) return false;
  const bool rxLost = Reception.PortLost.load();
  platform::SerialPort* tx = boards_.Tx().Port();
  if (!rxLost && !(tx && tx->Gone())) return false;
  // The tick is done with the Rx port once the reception is stopped: its failure can be read.
  StopReception();
  platform::SerialPort* port = rxLost ? rxPort_ : tx;
  LogAdd(std::string("The box is lost (") + (rxLost ? "Rx" : "Tx") +
         " board's port: " + (port ? port->Failure() : std::string("gone")) + "): the run stops");
  BrokenDialog();
  return true;
}

void RunSession::BrokenDialog() {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%s-%04d %02d:%02d", t.tm_mday, kMonths[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min);
  // Stopped first: the box's timers would go on measuring and answering inside the message box.
  StopRun();
  const std::string text = std::string(stamp) +
                           " : BROKEN DIALOG !\nYou must disconnect USB cable,\nreconnect it,\nand "
                           "restart the test.";
  Tell([&text](RunObserver& o) { o.MessageToShow(text); });
}

namespace {
// The rows of one drain are one burst of its view, however the drain ends.
class RowBurst {
 public:
  explicit RowBurst(RowView* view) : view_(view) {
    if (view_) view_->BeginRowBurst();
  }
  ~RowBurst() {
    if (view_) view_->EndRowBurst();
  }
  RowBurst(const RowBurst&) = delete;
  RowBurst& operator=(const RowBurst&) = delete;

 private:
  RowView* view_;
};
}  // namespace

void RunSession::tmrAcquisitionsTimer() {
  const TimerHold rearm(*this, *tmrAcquisitions);
  if (!Running) return;
  if (CheckBoxPorts()) return;
  const unsigned generation = rearm.Generation();
  Engine->Generation = generation;
  const RowBurst burst(Engine->Rows.View());
  if (AcqSource == AcquisitionSource::Live) {
    // Bytes the ring lost while the drain was held still count on the run's clock.
    const auto read = [this](std::uint8_t* out, std::size_t max, std::uint64_t& lost) {
      return RingDrain.Read(out, max, lost);
    };
    if (!Engine->Acq.DrainLive(read)) return;
  } else if (AcqSource == AcquisitionSource::ReplayRequested) {
    const bool replayed = Engine->Acq.Replay(host_.LastAcquisitionsFile());
    if (RunGeneration != generation) return;
    AcqSource = AcquisitionSource::ReplayDone;
    host_.ReplayFinished();
    // The user who chose the file sees at once why nothing was replayed (the line is logged).
    if (!replayed) {
      LogShow();
      if (RunGeneration != generation) return;
    }
  }
  if (toolkit::FirstArgument().find("+EV3") != std::string::npos)
    if (RowView* view = Engine->Rows.View()) view->ScrollGauges();
}
