#include "app/tfrm_log.h"

#include "toolkit/ini_file.h"
#include "toolkit/prompts.h"

TfrmLog* frmLog = nullptr;

TfrmLog::TfrmLog() : TForm("frmLog", "Log messages") {}

int TfrmLog::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  if (mode == 1) {
    ini->WriteInteger("LOG", "Top", y());
    ini->WriteInteger("LOG", "Left", x());
    ini->WriteInteger("LOG", "Width", width());
    ini->WriteInteger("LOG", "Height", height());
  } else if (mode == 2) {
    const int top = ini->ReadInteger("LOG", "Top", 10);
    const int left = ini->ReadInteger("LOG", "Left", 10);
    const int w = ini->ReadInteger("LOG", "Width", 100);
    const int h = ini->ReadInteger("LOG", "Height", 200);
    move(left, top);
    resize(w, h);
  }
  return 0;
}

void LogShow() { toolkit::ShowModal(frmLog); }
