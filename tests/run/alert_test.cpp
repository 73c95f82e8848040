// The alert window driven tick by tick: blinking, priorities, the time-out, the output pin and
// the sounds; and the background wave player with stand-in players.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/hang_limit.h"
#include "common/program_fixture.h"
#include "platform/sound.h"
#include "run/core/alert_state.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

// Each test drives the alert window by calling its timer slot directly, so no real timer runs.
// sounds_ collects every sound request, pins_ every output level, and state_ is the TAlertState
// the window reads on each tick.
class AlertTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The recorder collects each sound request in sounds_; TearDown hands over an empty one before
    // the base teardown.
    platform::SetSoundRecorder([this](const platform::SoundRequest& r) { sounds_.push_back(r); });
  }
  void TearDown() override {
    platform::SetSoundRecorder({});
    ProgramTest::TearDown();
  }
  // The program with the alert window watching state_, in a manual run between two frames.
  void Start(const std::string& argument = "") {
    StartProgram(argument);
    // The pin hook and the Alert pointer are set before Reset, so the reset's own "off" already
    // lands in pins_; the lamp test checks that pins_.front() is 0.
    frmAlert->SendOutputPin = [this](int level) { pins_.push_back(level); };
    frmAlert->Alert = &state_;
    Mode(0, 1);
    frmAlert->Reset();
  }
  void Mode(int runMode, int stateLF) {
    // The int is cast straight to LFMode; these tests treat run mode 0 with stateLF 1 as a manual
    // run between two frames.
    frmRun->Session().Settings.RunMode = static_cast<LFMode>(runMode);
    frmRun->Session().iStateLF = stateLF;
  }
  void Tick(int n = 1) {
    // One call is one tick; tmrAlert has an interval of 100, so B500 gives halves of 5 ticks,
    // B1000 of 10 and B2000 of 20.
    for (int i = 0; i < n; ++i) frmAlert->tmrAlertTimer();
  }
  char Lamp() {
    // Masking to the low 24 bits drops the alpha byte of rgb(), so only the colour is compared;
    // any other colour gives '?'.
    switch (frmAlert->LampColour().rgb() & 0xFFFFFF) {
      case TfrmAlert::clGray:
        return 'G';
      case TfrmAlert::clRed:
        return 'R';
      case TfrmAlert::clMaroon:
        return 'M';
      case TfrmAlert::clYellow:
        return 'Y';
      case TfrmAlert::clOlive:
        return 'O';
      default:
        return '?';
    }
  }
  // Lamp and pin level ('-' before any) after each of n ticks.
  std::pair<std::string, std::string> Trace(int n) {
    // Each character is sampled after its tick; the pin string shows the last level sent, not how
    // many levels were sent.
    std::string lamp, pin;
    for (int i = 0; i < n; ++i) {
      Tick();
      lamp += Lamp();
      pin += pins_.empty() ? '-' : static_cast<char>('0' + pins_.back());
    }
    return {lamp, pin};
  }
  std::string Shown() { return FromQ(frmAlert->lblAlert->text()); }
  std::string Value() { return FromQ(frmAlert->panAlert->text()); }

  TAlertState state_;
  std::vector<int> pins_;
  std::vector<platform::SoundRequest> sounds_;
};

enum class Blinking { Fix, B500, B1000, B2000, None };

// Only the chosen group, alert or warning, is written: exactly one flag true, or none for None;
// the other group keeps its flags.
void SetBlinking(TAlertState& a, bool alert, Blinking b) {
  (alert ? a.AlertFix : a.WarnFix) = b == Blinking::Fix;
  (alert ? a.AlertBlink500 : a.WarnBlink500) = b == Blinking::B500;
  (alert ? a.AlertBlink1000 : a.WarnBlink1000) = b == Blinking::B1000;
  (alert ? a.AlertBlink2000 : a.WarnBlink2000) = b == Blinking::B2000;
}

TEST_F(AlertTest, LampBlinksAndTheOutputFollowsInAManualRun) {
  struct Case {
    bool alert;
    Blinking blinking;
    const char* lamp;
    const char* pin;
  };
  // For B500 the trace is 5 lit ticks, 5 dark, then lit again on the 11th; Fix and None stay lit
  // for the whole trace.
  const Case cases[] = {
      {false, Blinking::B500, "YYYYYOOOOOYYYYYOOOOOYY", "1111100000111110000011"},
      {true, Blinking::B500, "RRRRRMMMMMRRRRRMMMMMRR", "1111100000111110000011"},
      {true, Blinking::B1000, "RRRRRRRRRRMMMMMMMMMMRR", "1111111111000000000011"},
      {false, Blinking::B2000, "YYYYYYYYYYYYYYYYYYYYOOOOOOOOOOOOOOOOOOOOYY",
       "111111111111111111110000000000000000000011"},
      {true, Blinking::Fix, "RRRRRRRRRRRRRRRRRRRRRR", "1111111111111111111111"},
      {false, Blinking::None, "YYYYYYYYYYYYYYYYYYYYYY", "1111111111111111111111"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alert ? "alert " : "warning ") + c.lamp);
    frmAlert->Reset();
    pins_.clear();
    SetBlinking(state_, c.alert, c.blinking);
    state_.ValueText = "1.2bar";
    state_.LastId = "0A1B2C3D";
    (c.alert ? state_.AlertLatched : state_.WarningLatched) = true;
    const auto [lamp, pin] = Trace(static_cast<int>(std::string(c.lamp).size()));
    EXPECT_EQ(lamp, c.lamp);
    EXPECT_EQ(pin, c.pin);
    EXPECT_EQ(pins_.front(), 0);  // the reset's "off" goes before the first "on"
    EXPECT_EQ(Shown(), c.alert ? "ALERT" : "Warning");
    EXPECT_EQ(Value(), "1.2bar");
    EXPECT_EQ(FromQ(frmAlert->lblID->text()), "0A1B2C3D");
    // Taking a latched condition clears its latch in the shared state.
    EXPECT_FALSE(c.alert ? state_.AlertLatched : state_.WarningLatched);
    EXPECT_TRUE(frmAlert->isVisible());
  }
}

TEST_F(AlertTest, OutputWaitsForAManualRunBetweenFrames) {
  struct Case {
    int runMode, stateLF;
  };
  // Each case is either not a manual run (modes 1 to 3) or a manual run that is not between frames
  // (stateLF 0 or 2).
  const Case cases[] = {{1, 1}, {2, 1}, {3, 1}, {0, 0}, {0, 2}};
  Start();
  SetBlinking(state_, true, Blinking::B500);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.runMode) + "/" + std::to_string(c.stateLF));
    Mode(0, 1);
    frmAlert->Reset();
    pins_.clear();
    Mode(c.runMode, c.stateLF);
    state_.AlertLatched = true;
    Tick(7);  // lit, then dark from the fifth tick: on and off requested
    EXPECT_TRUE(pins_.empty());
    Mode(0, 1);
    // Tick 8 falls in the dark half (ticks 6 to 10), so the single level sent is 0; the "on" asked
    // for during ticks 1 to 5 is never replayed.
    Tick();
    // Only the level now requested reaches the pin.
    EXPECT_EQ(pins_, std::vector<int>{0});
    // Ticks 9, 10 and 11: the 11th starts the next lit half and sends 1.
    Tick(3);  // lit again
    EXPECT_EQ(pins_, (std::vector<int>{0, 1}));
  }
}

TEST_F(AlertTest, AnAlertReplacesAWarningButNotTheOtherWay) {
  Start();
  SetBlinking(state_, false, Blinking::B500);
  SetBlinking(state_, true, Blinking::B1000);
  // After 2 ticks the B500 warning is in its lit half; after 7 ticks it is in its dark half.
  for (int before : {2, 7}) {  // the warning lit, then dark
    SCOPED_TRACE(before);
    frmAlert->Reset();
    state_.ValueText = "1.9bar";
    state_.WarningLatched = true;
    Tick(before);
    EXPECT_EQ(Shown(), "Warning");
    state_.ValueText = "1.4bar";
    state_.AlertLatched = true;
    Tick();
    EXPECT_EQ(frmAlert->State, 1);
    EXPECT_EQ(Lamp(), 'R');
    EXPECT_EQ(Shown(), "ALERT");
    EXPECT_EQ(Value(), "1.4bar");
    // 10 ticks is the half length of the alert's B1000, not of the warning's B500.
    EXPECT_EQ(frmAlert->BlinkCounter, 10);  // the alert's own blinking
  }

  // During the alert, new conditions wait and the display keeps the first value.
  state_.ValueText = "1.8bar";
  state_.WarningLatched = true;
  state_.AlertLatched = true;
  Tick(40);
  EXPECT_EQ(Shown(), "ALERT");
  EXPECT_EQ(Value(), "1.4bar");
  EXPECT_TRUE(state_.WarningLatched);
  EXPECT_TRUE(state_.AlertLatched);
  // Reset clears both latches that were left waiting, greys the lamp and empties both labels.
  frmAlert->Reset();
  EXPECT_FALSE(state_.WarningLatched || state_.AlertLatched);
  EXPECT_EQ(Lamp(), 'G');
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(Value(), "");
  Tick(5);
  EXPECT_EQ(frmAlert->State, 0);
}

TEST_F(AlertTest, TimeOutRaisesTheAlertUntilTheNextReset) {
  Start();
  state_.TimeOutEnabled = true;
  // With 100 ms ticks, a TimeOut of 2 comes due on the 20th tick after the first telegram: 1 + 18
  // ticks still give State 0 and the next tick gives State 1.
  state_.TimeOut = 2;
  frmAlert->Reset();
  EXPECT_FALSE(frmAlert->lblFirst->isHidden());
  Tick(30);  // nothing before the first telegram
  EXPECT_EQ(frmAlert->State, 0);
  EXPECT_FALSE(frmAlert->lblFirst->isHidden());

  state_.FrameSeen = true;  // the first telegram, then silence
  Tick();
  EXPECT_TRUE(frmAlert->lblFirst->isHidden());
  Tick(18);
  EXPECT_EQ(frmAlert->State, 0);
  Tick();
  EXPECT_EQ(frmAlert->State, 1);
  EXPECT_EQ(Shown(), "ALERT");
  EXPECT_EQ(Value(), "TimeOut");

  Tick(200);
  // Zeroing TimeOutTicks is how a telegram shows up here; once raised, the time-out alert stays
  // until Reset.
  state_.TimeOutTicks = 0;  // telegrams again
  Tick(50);
  EXPECT_EQ(frmAlert->State, 1);
  EXPECT_EQ(Value(), "TimeOut");

  frmAlert->Reset();
  EXPECT_FALSE(frmAlert->lblFirst->isHidden());
  EXPECT_FALSE(state_.FrameSeen);
  Tick(40);
  EXPECT_EQ(frmAlert->State, 0);

  // Each telegram starts the wait again; a blinking warning gives way to the time-out.
  state_.FrameSeen = true;
  Tick(15);
  // The count starts again from zero: 19 more ticks only show the warning, and the 20th raises the
  // time-out over it.
  state_.TimeOutTicks = 0;
  state_.WarningLatched = true;
  Tick(19);
  EXPECT_TRUE(frmAlert->State == 3 || frmAlert->State == 4);
  Tick();
  EXPECT_EQ(frmAlert->State, 1);
  EXPECT_EQ(Value(), "TimeOut");

  // Without the option the silence raises nothing.
  state_.TimeOutEnabled = false;
  frmAlert->Reset();
  // Without the option, Reset leaves the "Wait first reception.." label hidden and the ticks do
  // not count.
  EXPECT_TRUE(frmAlert->lblFirst->isHidden());
  state_.FrameSeen = true;
  Tick(40);
  EXPECT_EQ(frmAlert->State, 0);
  EXPECT_EQ(state_.TimeOutTicks, 0);
}

// Unchecking "Output enabled" switches the pin off in any mode, at once when the Tx link is free
// and otherwise as soon as it is: never into an emission, whose end it would swallow.
TEST_F(AlertTest, UncheckingOutputEnabledSwitchesThePinOffOnceTheTxLinkIsFree) {
  struct Case {
    int runMode, stateLF;
    int freeState;  // the state that frees the link; stateLF itself when it is free
  };
  // From these cases the link is free in state 1 for modes 0 and 1 (also state 7 in mode 1), in
  // state 2 for mode 2 and in state 0 for mode 3.
  const Case cases[] = {{0, 1, 1}, {0, 2, 1}, {1, 1, 1}, {1, 7, 7}, {1, 3, 1},
                        {2, 2, 2}, {2, 1, 2}, {2, 3, 2}, {3, 1, 0}};
  Start();
  SetBlinking(state_, true, Blinking::B500);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.runMode) + "/" + std::to_string(c.stateLF));
    frmAlert->chkOutputEnabled->setChecked(true);
    Mode(0, 1);
    frmAlert->Reset();
    state_.AlertLatched = true;
    Tick();  // lit: "on" sent
    ASSERT_EQ(pins_.back(), 1);
    pins_.clear();
    Mode(c.runMode, c.stateLF);
    frmAlert->chkOutputEnabled->setChecked(false);
    // While the link is busy, three ticks send nothing; the single 0 is sent on the first tick
    // after the state that frees the link.
    if (c.freeState != c.stateLF) {
      Tick(3);
      EXPECT_TRUE(pins_.empty());
      Mode(c.runMode, c.freeState);
      Tick();
    }
    EXPECT_EQ(pins_, std::vector<int>{0});
    Mode(0, 1);
    Tick(20);  // blinking on, with the output disabled
    EXPECT_EQ(pins_, std::vector<int>{0});
    // Checked again at the start of a lit half: the level of the lamp now.
    for (int i = 0; i < 10 && frmAlert->State != 2; ++i) Tick();
    for (int i = 0; i < 10 && frmAlert->State != 1; ++i) Tick();
    frmAlert->chkOutputEnabled->setChecked(true);
    Tick();
    EXPECT_EQ(pins_.back(), 1);
  }
}

TEST_F(AlertTest, DebugButtonsAppearWithTheirSwitch) {
  // Only the substring "+ALERTDEBUG" shows the buttons, so "+ALERT" alone keeps them hidden;
  // StopProgram lets the next Start read its own argument.
  for (const char* argument : {"", "+ALERT", "+SMALL+ALERTDEBUG"}) {
    SCOPED_TRACE(argument);
    pins_.clear();
    Start(argument);
    const bool debug = std::string(argument).find("+ALERTDEBUG") != std::string::npos;
    for (QPushButton* b : {frmAlert->butOut0, frmAlert->butOut1, frmAlert->butWarning,
                           frmAlert->butAlert, frmAlert->butClear})
      EXPECT_EQ(b->isHidden(), !debug) << FromQ(b->text());
    StopProgram();
  }

  Start("+ALERTDEBUG");
  Tick();
  // Clearing after a first tick drops the levels sent at start-up, so pins_ holds only what the
  // two debug buttons cause.
  pins_.clear();
  frmAlert->butOut1->click();
  Tick();
  frmAlert->butOut0->click();
  Tick();
  EXPECT_EQ(pins_, (std::vector<int>{1, 0}));
  frmAlert->butWarning->click();
  Tick();
  EXPECT_EQ(Shown(), "Warning");
  frmAlert->butAlert->click();
  Tick();
  EXPECT_EQ(Shown(), "ALERT");
  // Clear puts the window back to State 0 and a grey lamp without waiting for a tick.
  frmAlert->butClear->click();
  EXPECT_EQ(frmAlert->State, 0);
  EXPECT_EQ(Lamp(), 'G');
}

TEST_F(AlertTest, SoundsFollowTheWaveChoiceAndTheAudioBox) {
  struct Case {
    bool warnWave, alertWave, audio;
    bool alertToo;                      // an alert replaces the warning
    std::vector<std::string> expected;  // files played, "stop" for a stop
  };
  // A wave sounds only for the condition that has its box checked; with the audio box unchecked
  // the only request is a single stop, even with both waves chosen.
  const Case cases[] = {
      {true, false, true, false, {"warn.wav"}}, {false, true, true, false, {}},
      {false, true, true, true, {"alert.wav"}}, {true, true, true, true, {"warn.wav", "alert.wav"}},
      {true, true, false, true, {"stop"}},
  };
  Start();
  state_.WarnWaveFile = "warn.wav";
  state_.AlertWaveFile = "alert.wav";
  SetBlinking(state_, false, Blinking::B500);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.warnWave) + std::to_string(c.alertWave) +
                 std::to_string(c.audio) + std::to_string(c.alertToo));
    frmAlert->chkAudioEnabled->setChecked(true);
    frmAlert->Reset();
    // sounds_ is cleared after Reset, so the list holds only what the audio box change and the
    // ticks request.
    sounds_.clear();
    state_.WarnWave = c.warnWave;
    state_.AlertWave = c.alertWave;
    frmAlert->chkAudioEnabled->setChecked(c.audio);
    state_.WarningLatched = true;
    Tick(25);  // blinking does not sound again
    if (c.alertToo) {
      state_.AlertLatched = true;
      Tick(25);
    }
    std::vector<std::string> got;
    for (const auto& s : sounds_) got.push_back(s.play ? s.path : "stop");
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(AlertTest, WithoutAnAlertStateNothingHappens) {
  Start();
  // With no alert state, neither the debug buttons nor the ticks change anything, and the window
  // keeps its defaults: timer idle, interval 100, both boxes checked, grey lamp.
  frmAlert->Alert = nullptr;
  frmAlert->Reset();
  frmAlert->butAlert->click();
  frmAlert->butWarning->click();
  Tick(30);
  EXPECT_EQ(frmAlert->State, 0);
  EXPECT_TRUE(pins_.empty());
  EXPECT_TRUE(frmAlert->lblFirst->isHidden());
  EXPECT_FALSE(frmAlert->tmrAlert->isActive());
  EXPECT_EQ(frmAlert->tmrAlert->interval(), 100);
  EXPECT_TRUE(frmAlert->chkOutputEnabled->isChecked());
  EXPECT_TRUE(frmAlert->chkAudioEnabled->isChecked());
  EXPECT_EQ(FromQ(frmAlert->lblFirst->text()), "Wait first reception..");
  EXPECT_EQ(Lamp(), 'G');
}

// The player: stand-in programs of the players' names that log their arguments and then wait.
class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX with a unique name and creates the directory; it is removed
    // again in TearDown.
    char tmpl[] = "/tmp/tellavix-sound-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // These four variables are saved and unset so the player choice sees only what each test sets;
    // TearDown puts them back.
    for (const char* name : {"PATH", "PULSE_SERVER", "PIPEWIRE_REMOTE", "XDG_RUNTIME_DIR"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
    std::filesystem::create_directory(dir_ + "/bin");
    std::filesystem::create_directory(dir_ + "/run");
    // PATH holds only dir_/bin, so only the scripted players written by Player can be found.
    setenv("PATH", (dir_ + "/bin").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("TELLAVIX_SOUND_LOG", Log().c_str(), 1);
    cwd_ = std::filesystem::current_path();
    // The working directory moves into dir_, so the relative sound file names each test writes
    // land there.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Stopping first ends any scripted player still sleeping before its directory is removed.
    platform::StopSound();
    std::filesystem::current_path(cwd_);
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    unsetenv("TELLAVIX_SOUND_LOG");
    std::filesystem::remove_all(dir_);
  }
  std::string Log() const { return dir_ + "/log"; }
  void Player(const std::string& name) {
    const std::string path = dir_ + "/bin/" + name;
    // The script writes its pid, its own path and its arguments to a temporary file and renames
    // it, so Logged never reads a half-written log; exec keeps the same pid for the sleep that
    // StopSound must end.
    std::ofstream(path) << "#!/bin/sh\n"
                           "printf '%s\\n' \"$$\" \"$0\" \"$@\" > \"$TELLAVIX_SOUND_LOG.tmp\"\n"
                           "/bin/mv \"$TELLAVIX_SOUND_LOG.tmp\" \"$TELLAVIX_SOUND_LOG\"\n"
                           "exec /bin/sleep 30\n";
    ::chmod(path.c_str(), 0755);
  }
  // The logged lines (pid, program, arguments) once the player has started.
  std::vector<std::string> Logged() const {
    // Waits for the log, up to the hang limit, then reads it and deletes it, so the next player's
    // log is seen afresh.
    testwait::Eventually([this] { return std::filesystem::exists(Log()); },
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    std::ifstream in(Log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(Log());
    return lines;
  }
  // Signal 0 only checks that the pid exists; ESRCH means no such process.
  static bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

  std::string dir_;
  std::filesystem::path cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SoundPlayerTest, ThePlayerDependsOnTheSoundServer) {
  struct Case {
    std::vector<std::string> players;
    const char* pulseServer;    // or null
    const char* runtimeSocket;  // file in XDG_RUNTIME_DIR, or null
    const char* expected;
  };
  // PULSE_SERVER or a pulse/native socket picks paplay, a pipewire-0 socket picks pw-play,
  // otherwise aplay; pw-play alone without its socket gives no player.
  const Case cases[] = {
      {{}, nullptr, nullptr, ""},
      {{"aplay"}, nullptr, nullptr, "aplay"},
      {{"paplay", "aplay"}, nullptr, nullptr, "aplay"},
      {{"paplay", "aplay"}, "unix:/tmp/x", nullptr, "paplay"},
      {{"paplay", "pw-play", "aplay"}, nullptr, "pulse/native", "paplay"},
      {{"pw-play", "aplay"}, nullptr, "pipewire-0", "pw-play"},
      {{"pw-play"}, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::filesystem::remove_all(dir_ + "/bin");
    std::filesystem::remove_all(dir_ + "/run");
    std::filesystem::create_directories(dir_ + "/bin");
    // run/pulse must exist so the "pulse/native" socket file can be written into it.
    std::filesystem::create_directories(dir_ + "/run/pulse");
    for (const auto& p : c.players) Player(p);
    if (c.runtimeSocket) std::ofstream(dir_ + "/run/" + c.runtimeSocket) << "";
    c.pulseServer ? setenv("PULSE_SERVER", c.pulseServer, 1) : unsetenv("PULSE_SERVER");
    EXPECT_EQ(platform::SoundPlayer(), *c.expected ? dir_ + "/bin/" + c.expected : "");
  }
  unsetenv("PULSE_SERVER");
  // No player: nothing happens and nothing fails.
  std::filesystem::remove_all(dir_ + "/bin");
  std::ofstream("a.wav") << "RIFF";
  platform::PlaySoundFile("a.wav");
  platform::StopSound();
}

TEST_F(SoundPlayerTest, TheFileNameReachesThePlayerUntouchedAndStopEndsIt) {
  Player("aplay");
  // The name holds shell syntax and quotes; the log proves it arrives as one argument after "--"
  // and that none of it was run.
  const std::string name = "-n $(touch pwned); `touch pwned2` 'it''s' \"x\" *.wav";
  std::ofstream(name) << "RIFF";
  platform::PlaySoundFile(name);
  std::vector<std::string> first = Logged();
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[1], dir_ + "/bin/aplay");
  EXPECT_EQ(std::vector<std::string>(first.begin() + 2, first.end()),
            (std::vector<std::string>{"-q", "--", name}));
  EXPECT_FALSE(std::filesystem::exists("pwned") || std::filesystem::exists("pwned2"));
  const pid_t pid1 = std::stoi(first[0]);
  EXPECT_FALSE(Gone(pid1));

  // A new sound stops the one before.
  std::ofstream("b.wav") << "RIFF";
  platform::PlaySoundFile("b.wav");
  // Checked right after the call returns, so the earlier player has already ended by then.
  EXPECT_TRUE(Gone(pid1));
  std::vector<std::string> second = Logged();
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[4], "b.wav");
  const pid_t pid2 = std::stoi(second[0]);
  platform::StopSound();
  EXPECT_TRUE(Gone(pid2));
  // A second stop with nothing playing must do nothing.
  platform::StopSound();  // nothing playing

  // A file that does not exist stops the sound and plays nothing.
  platform::PlaySoundFile("b.wav");
  const pid_t pid3 = std::stoi(Logged().at(0));
  platform::PlaySoundFile("missing.wav");
  EXPECT_TRUE(Gone(pid3));
  // After the quiet window no log exists, so no player was started for the missing file.
  std::this_thread::sleep_for(testwait::kQuietWindow);
  EXPECT_FALSE(std::filesystem::exists(Log()));
}

}  // namespace
