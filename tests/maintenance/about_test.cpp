// The information box: its texts and its one button.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "maintenance/tfrm_about.h"
#include "toolkit/core/program_args.h"
#include "toolkit/prompts.h"

namespace {

// The title is set before the window is built, since the version label is expected to show it; the
// logo's size and Ok as the default button are checked along with the texts.
TEST(About, TextsAndTheOkButton) {
  toolkit::SetApplicationTitle("Tellavix v1604.30");
  TfrmAbout about;
  EXPECT_EQ(about.Caption(), "Informations");
  EXPECT_EQ(about.lblVersion->text(), "Tellavix v1604.30");
  EXPECT_EQ(about.lblContacts->text(), "Contacts");
  EXPECT_EQ(about.lblSupport->text(), "Technical support :");
  EXPECT_EQ(about.lblCommercial->text(), "Commercial contact :");
  EXPECT_TRUE(about.lblSupport->font().bold());
  EXPECT_TRUE(about.lblCommercial->font().bold());
  EXPECT_FALSE(about.lblSupportText->text().isEmpty());
  EXPECT_FALSE(about.lblCommercialText->text().isEmpty());
  EXPECT_EQ(about.imgLogo->size(), QSize(412, 101));
  EXPECT_EQ(about.butOk->text(), "Ok");
  EXPECT_TRUE(about.butOk->isDefault());

  // Ok ends the real modal loop.
  toolkit::SetPromptResponder(nullptr);
  // Queued, so the click runs only once the event loop of ShowModal has started; a direct click
  // would come before that loop and could not end it.
  QMetaObject::invokeMethod(about.butOk, "click", Qt::QueuedConnection);
  // Ok closes the window with mrOk, and the window is hidden afterwards.
  EXPECT_EQ(toolkit::ShowModal(&about), toolkit::mrOk);
  EXPECT_FALSE(about.isVisible());
}

}  // namespace
