#include "maintenance/tfrm_auto_update_historique.h"

#include <QTextEdit>
#include <QVBoxLayout>

TfrmAutoUpdateHistorique* frmAutoUpdateHistorique = nullptr;

TfrmAutoUpdateHistorique::TfrmAutoUpdateHistorique() : TForm("frmAutoUpdateHistorique", "History") {
  setWindowFlags(Qt::Tool);
  resize(560, 420);
  auto* layout = new QVBoxLayout(this);
  txtHistorique = new QTextEdit(this);
  txtHistorique->setObjectName("txtHistorique");
  txtHistorique->setReadOnly(true);
  txtHistorique->setLineWrapMode(QTextEdit::NoWrap);
  txtHistorique->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtHistorique->setFont(QFont(QStringLiteral("Arial"), 9));
  layout->addWidget(txtHistorique);
}
