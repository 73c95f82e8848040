/*
 * Builds a fixed-size information dialog: a logo slot, the application title in bold, and a
 * two-row grid that pairs each bold contact caption with its text. It has one Ok button that both
 * confirms and cancels, and it closes the dialog with mrOk. SetLogo fills the logo slot after
 * construction.
 */
#include "maintenance/tfrm_about.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolkit/core/program_args.h"
#include "toolkit/qt_text.h"

namespace {

constexpr const char* kSupportText = "Tellavix support team\r\nsupport@tellavix.example";
constexpr const char* kCommercialText = "Tellavix sales office\r\nsales@tellavix.example";

// The label is parented to the dialog, so Qt deletes it with the window. Bold is set on a copy of
// the label's own font, so no other widget's font changes.
QLabel* Label(QWidget* parent, const char* name, const char* text, bool bold) {
  auto* l = new QLabel(toolkit::ToQ(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

}  // namespace

TfrmAbout::TfrmAbout() : TForm("frmAbout", "Informations") {
  Position = toolkit::TPosition::poScreenCenter;
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QVBoxLayout(this);
  imgLogo = new QLabel(this);
  imgLogo->setObjectName("imgLogo");
  // The fixed size holds the logo's place in the layout before SetLogo gives it a picture.
  imgLogo->setFixedSize(412, 101);
  layout->addWidget(imgLogo, 0, Qt::AlignHCenter);
  // The start-up sets the title before it builds the windows.
  lblVersion = Label(this, "lblVersion", toolkit::ApplicationTitle().c_str(), true);
  layout->addWidget(lblVersion, 0, Qt::AlignHCenter);
  lblContacts = Label(this, "lblContacts", "Contacts", true);
  layout->addWidget(lblContacts);
  auto* grid = new QGridLayout();
  lblSupport = Label(this, "lblSupport", "Technical support :", true);
  lblSupportText = Label(this, "lblSupportText", kSupportText, false);
  lblCommercial = Label(this, "lblCommercial", "Commercial contact :", true);
  lblCommercialText = Label(this, "lblCommercialText", kCommercialText, false);
  grid->addWidget(lblSupport, 0, 0, Qt::AlignTop);
  grid->addWidget(lblSupportText, 0, 1);
  grid->addWidget(lblCommercial, 1, 0, Qt::AlignTop);
  grid->addWidget(lblCommercialText, 1, 1);
  layout->addLayout(grid);
  butOk = new QPushButton(QStringLiteral("Ok"), this);
  butOk->setObjectName("butOk");
  butOk->setDefault(true);
  butOk->setAutoDefault(true);
  layout->addWidget(butOk, 0, Qt::AlignHCenter);
  QObject::connect(butOk, &QPushButton::clicked, this, [this] { SetModalResult(toolkit::mrOk); });
  // Ok is the cancel button too.
  SetDefaultButton(butOk);
  SetCancelButton(butOk);
  // With SetFixedSize the window takes its layout's size hint and cannot be resized, which matches
  // the fixed-size dialog hint set above.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmAbout::SetLogo(const QPixmap& picture) {
  imgLogo->setPixmap(picture);
}
