#include "app/tfrm_log.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "toolkit/core/ini_file.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

TfrmLog::TfrmLog() : TForm("frmLog", "Log messages") {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  txtLog = new QPlainTextEdit(this);
  txtLog->setObjectName("txtLog");
  txtLog->setReadOnly(true);
  txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtLog->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #D0D0D0; }"));
  butClear = new QPushButton(QStringLiteral("Clear"), this);
  butClear->setObjectName("butClear");
  layout->addWidget(txtLog, 1);
  layout->addWidget(butClear, 0, Qt::AlignRight);
  QObject::connect(butClear, &QPushButton::clicked, this, [this] { butClearClick(); });
  toolkit::SetLogSink(this);
}

TfrmLog::~TfrmLog() {
  if (toolkit::InstalledLogSink() == this) toolkit::SetLogSink(nullptr);
}

void TfrmLog::butClearClick() {
  LogClear();
}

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

void TfrmLog::Add(std::string_view line) {
  txtLog->appendPlainText(toolkit::ToQ(line));
}

void TfrmLog::Clear() {
  txtLog->clear();
}

int TfrmLog::Show() {
  return toolkit::ShowModal(this);
}
