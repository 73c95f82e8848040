#include "frames/tfrm_lf_conf.h"

#include <QFrame>
#include <QListWidget>
#include <QVBoxLayout>

#include "toolkit/ini_file.h"
#include "toolkit/list_text.h"

TfrmLFConf* frmLFConf = nullptr;

TfrmLFConf::TfrmLFConf() : TForm("frmLFConf", "LF Conf") {
  auto* layout = new QVBoxLayout(this);
  lstFrames = new QListWidget(this);
  lstFrames->setObjectName("lstFrames");
  lstScriptCommands = new QListWidget(this);
  lstScriptCommands->setObjectName("lstScriptCommands");
  panParameters = new QFrame(this);
  panParameters->setObjectName("panParameters");
  panParameters->hide();
  panScript = new QFrame(this);
  panScript->setObjectName("panScript");
  panScript->hide();
  layout->addWidget(lstFrames);
  layout->addWidget(panParameters);
  layout->addWidget(lstScriptCommands);
  layout->addWidget(panScript);
}

void TfrmLFConf::InitLists() {}

int TfrmLFConf::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  switch (mode) {
    case 1: {
      const auto frames = toolkit::ListItems(lstFrames);
      toolkit::WriteIniList(*ini, "LFCONF", "NbFrames", frames);
      ini->WriteInteger("LFCONF", "NameWidth", NameWidth);
      toolkit::WriteIniList(*ini, "LFSCRIPT", "NbScript", toolkit::ListItems(lstScriptCommands));
      return static_cast<int>(frames.size());
    }
    case 2:
      panParameters->hide();
      toolkit::SetListItems(lstFrames, toolkit::ReadIniList(*ini, "LFCONF", "NbFrames"));
      NameWidth = ini->ReadInteger("LFCONF", "NameWidth", 120);
      toolkit::SetListItems(lstScriptCommands, toolkit::ReadIniList(*ini, "LFSCRIPT", "NbScript"));
      return 0;
    case 3:
      lstFrames->clear();
      lstScriptCommands->clear();
      panParameters->hide();
      panScript->hide();
      return 0;
    default:
      return 0;
  }
}
