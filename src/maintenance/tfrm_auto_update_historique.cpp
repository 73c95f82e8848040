/*
 * Shows the update history as read-only, unwrapped rich text. The constructor builds a tool window
 * holding a single text box that closes on Escape, and ShowHistory replaces everything in that box
 * with the given lines, each drawn in its own colour and weight. The history lines are prepared
 * elsewhere; this window only renders them.
 */
#include "maintenance/tfrm_auto_update_historique.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "maintenance/update_rules.h"
#include "toolkit/qt_text.h"

TfrmAutoUpdateHistorique::TfrmAutoUpdateHistorique() : TForm("frmAutoUpdateHistorique", "History") {
  setWindowFlags(Qt::Tool);
  CloseOnEscape = true;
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

// Clearing first means each call shows only the lines passed in. Each line becomes one paragraph,
// written at the document's end with its own character format.
void TfrmAutoUpdateHistorique::ShowHistory(const std::vector<HistoryLine>& lines) {
  txtHistorique->clear();
  QTextCursor cursor(txtHistorique->document());
  bool first = true;
  for (const HistoryLine& line : lines) {
    cursor.movePosition(QTextCursor::End);
    // A block break goes only between lines, so three lines make three paragraphs, with no empty
    // one before or after them.
    if (!first) cursor.insertBlock();
    first = false;
    QTextCharFormat format;
    // Blue and Red map to the Qt colours of the same name, and any other colour value is drawn in
    // black.
    format.setForeground(line.colour == HistoryColour::Blue  ? QColor(Qt::blue)
                         : line.colour == HistoryColour::Red ? QColor(Qt::red)
                                                             : QColor(Qt::black));
    format.setFontWeight(line.bold ? QFont::Bold : QFont::Normal);
    cursor.setCharFormat(format);
    cursor.insertText(toolkit::ToQ(line.text), format);
  }
}
