#include "app/tfrm_log.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "model/configuration.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

TfrmLog::TfrmLog(model::Configuration& config) : TForm("frmLog", "Log messages"), config_(config) {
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
  CloseOnEscape = true;
  resize(640, 360);
}

TfrmLog::~TfrmLog() {
  if (toolkit::InstalledLogSink() == this) toolkit::SetLogSink(nullptr);
}

void TfrmLog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    // The widest line, as far as the screen allows, and room for a few lines.
    const QFontMetrics fm(txtLog->font());
    int widest = 0;
    for (QTextBlock b = txtLog->document()->firstBlock(); b.isValid(); b = b.next())
      widest = std::max(widest, fm.horizontalAdvance(b.text()));
    layout()->activate();
    const int around = width() - txtLog->width() + 2 * txtLog->frameWidth() +
                       txtLog->verticalScrollBar()->sizeHint().width() +
                       2 * static_cast<int>(txtLog->document()->documentMargin()) +
                       fm.averageCharWidth();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // What the frame adds is known once the window has been shown.
    const QSize room = area.size() - (frameGeometry().size() - size());
    const int w = std::clamp(widest + around, width(), std::max(width(), room.width()));
    const int h = std::clamp(height(), std::min(320, room.height()), std::max(320, room.height()));
    if (w != width() || h != height()) resize(w, h);
    // Placed by nobody yet (neither by a configuration nor by the program).
    if (!testAttribute(Qt::WA_Moved))
      PlaceAt(toolkit::TPosition::poMainFormCenter);
    else
      KeepOnScreen();
  }
  TForm::showEvent(event);
  // The latest lines, from their beginnings, once the text has its new size.
  QTimer::singleShot(0, this, [this] {
    txtLog->setTextCursor(QTextCursor(txtLog->document()->lastBlock()));
    txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
    txtLog->horizontalScrollBar()->setValue(0);
  });
}

void TfrmLog::butClearClick() {
  LogClear();
}

int TfrmLog::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  model::LogSettings& s = config_.log;
  // A window never shown is written where it will open.
  if (mode == 1 && !testAttribute(Qt::WA_Moved)) PlaceAt(toolkit::TPosition::poMainFormCenter);
  // What a file lacks stays the window's own.
  s.Top = y();
  s.Left = x();
  s.Width = width();
  s.Height = height();
  model::LogIni(s, ini, mode);
  if (mode == 2) {
    // A configuration without the window's place leaves it where it is (at its first show,
    // centred on the main window).
    if (s.PlaceRead) move(s.Left, s.Top);
    if (s.SizeRead) resize(s.Width, s.Height);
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
