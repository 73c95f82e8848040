// The two LSE windows: their lines, the lamp timer's refresh and which window is shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <string>
#include <vector>

#include "common/program_fixture.h"
#include "run/core/lse_sensor.h"
#include "run/tfrm_los.h"
#include "run/tfrm_losm.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

// Fixture for the optical window frmLOS and the magnetic window frmLOSM. Its helpers turn a form
// into its label texts and build a sensor state with known values, so each window can be checked
// against exact strings.
class LseWindowTest : public ProgramTest {
 protected:
  // Collects the text of every QLabel under the form in findChildren order; the order does not
  // matter, since Holds only tests membership.
  static std::vector<std::string> Texts(QWidget* form) {
    std::vector<std::string> texts;
    for (QLabel* l : form->findChildren<QLabel*>()) texts.push_back(FromQ(l->text()));
    return texts;
  }
  static bool Holds(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
  // A wheel turning backwards (LseDirection false) at tooth 57. The optical window signs the angle
  // by the direction, so 103.5 shows as "-103.50", and 598.25 shows at one decimal as "598.3".
  LseSensor Turning() const {
    LseSensor s;
    s.LseTooth = 57;
    s.LseToothType = 1;
    s.LseDirection = false;
    s.LseAngle = 103.5;
    s.LseCurrentSpeed = 600;
    s.LseAverageSpeed = 598.25;
    return s;
  }
};

TEST_F(LseWindowTest, RefreshWritesTheWindowOfTheSensor) {
  StartProgram("");
  const std::vector<std::string> captions = Texts(frmLOS);
  for (const char* t : {"Tooth number :", "Tooth type :", "Current Angle :", "\xB0",
                        "Current Speed :", "Average Speed :", "tr/mn"})
    EXPECT_TRUE(Holds(captions, t)) << t;
  EXPECT_EQ(FromQ(frmLOS->windowTitle()), "LSE Optical sensor");
  EXPECT_EQ(FromQ(frmLOSM->windowTitle()), "LSE Magnetic sensor");

  LseSensor s = Turning();
  // With 'O' only the optical window is written: the magnetic angle label stays empty, and the
  // sensor's own angle is left at 103.5.
  ShowLseLabels(*frmLOS, *frmLOSM, s, 'O');
  EXPECT_EQ(FromQ(frmLOS->lblNumDent->text()), "57");
  EXPECT_EQ(FromQ(frmLOS->lblTypeDent->text()), "1");
  EXPECT_EQ(FromQ(frmLOS->lblAngle->text()), "-103.50");
  EXPECT_EQ(FromQ(frmLOS->lblCurrentSpeed->text()), "600.0");
  EXPECT_EQ(FromQ(frmLOS->lblAverageSpeed->text()), "598.3");
  EXPECT_EQ(FromQ(frmLOSM->lblAngle->text()), "");
  EXPECT_EQ(s.LseAngle, 103.5);

  ShowLseLabels(*frmLOS, *frmLOSM, s, 'M');
  EXPECT_EQ(FromQ(frmLOSM->lblAngle->text()), "+103.50");
  EXPECT_EQ(FromQ(frmLOSM->lblAverageSpeed->text()), "598.3");
}

// The "+LOS" switch makes the windows show fixed values (345.60 degrees, 7.8) in place of the
// sensor's angle and average speed. The tooth number still comes from the sensor, and the optical
// sign still follows the direction.
TEST_F(LseWindowTest, DisplayTestSwitchShowsFixedValues) {
  StartProgram("+LOS");
  LseSensor s = Turning();
  ShowLseLabels(*frmLOS, *frmLOSM, s, 'M');
  EXPECT_EQ(FromQ(frmLOSM->lblAngle->text()), "+345.60");
  EXPECT_EQ(FromQ(frmLOSM->lblAverageSpeed->text()), "7.8");
  ShowLseLabels(*frmLOS, *frmLOSM, s, 'O');
  EXPECT_EQ(FromQ(frmLOS->lblAngle->text()), "-345.60");
  EXPECT_EQ(FromQ(frmLOS->lblNumDent->text()), "57");
}

TEST_F(LseWindowTest, OnlyTheConnectedSensorsWindowIsShown) {
  StartProgram("");
  struct Case {
    bool present;
    char sensor;
    bool optical;
    bool magnetic;
  };
  const Case cases[] = {{false, 'O', false, false},
                        {false, 'M', false, false},
                        {true, 'O', true, false},
                        {true, 'M', false, true}};
  // Both windows are hidden before each case, so visibility afterwards comes only from
  // ShowLseWindow: nothing when no sensor is present, otherwise only the window of the given
  // letter.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.present << c.sensor);
    frmLOS->hide();
    frmLOSM->hide();
    ShowLseWindow(*frmLOS, *frmLOSM, c.present, c.sensor);
    EXPECT_EQ(frmLOS->isVisible(), c.optical);
    EXPECT_EQ(frmLOSM->isVisible(), c.magnetic);
  }
}

}  // namespace
