// The wait window of the update: which steps it shows as the update goes on.
#include <gtest/gtest.h>

#include <QLabel>
#include <vector>

#include "maintenance/tfrm_wait.h"

namespace {

TEST(Wait, EachStepOfTheUpdateIsShownInTurn) {
  TfrmWait wait;
  // What an update before left is taken back; its status line stays, empty.
  wait.ShowLoadingStep("File size: 1");
  wait.ShowSteps("Update of tellavix \xE9", "Connecting", "Reading", "Loading");
  EXPECT_EQ(wait.lblTitre->text(), QString::fromUtf8("Update of tellavix \xC3\xA9"));
  EXPECT_EQ(wait.lblConnexion->text(), "Connecting");
  EXPECT_EQ(wait.lblVerification->text(), "Reading");
  EXPECT_EQ(wait.lblChargement->text(), "Loading");
  auto shown = [&] {
    return std::vector<bool>{!wait.lblConnexion->isHidden(), !wait.lblVerification->isHidden(),
                             !wait.lblChargement->isHidden(), !wait.lblStatut->isHidden()};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, true}));
  EXPECT_TRUE(wait.lblStatut->text().isEmpty());

  wait.ShowReadingStep();
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, true}));

  wait.ShowLoadingStep("File size: 4096");
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(wait.lblStatut->text(), "File size: 4096");
}

}  // namespace
