#include "frames/field_input.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

class KeyRuleFilter : public QObject {
 public:
  KeyRuleFilter(QLineEdit* edit, FieldKeyRule rule) : QObject(edit), edit_(edit), rule_(rule) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Editing keys always work: moves and shortcuts carry no text, Backspace, Delete (0x7F
    // under X11), Enter and Escape a control character.
    if (text.isEmpty() || text.front().category() == QChar::Other_Control) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QChar c = text.front();
    switch (rule_) {
      case FieldKeyRule::NoBlank:
        return c == QLatin1Char(' ');
      case FieldKeyRule::Unit:
        return c == QLatin1Char(' ') || c == QChar(0x00B0);
      case FieldKeyRule::DisplayLetter: {
        const QChar upper = c.toUpper();
        if (edit_->text().isEmpty() &&
            (upper == QLatin1Char('Y') || upper == QLatin1Char('N') || upper == QLatin1Char('P')))
          edit_->insert(QString(upper));
        return true;
      }
    }
    return false;
  }

 private:
  QLineEdit* edit_;
  FieldKeyRule rule_;
};

}  // namespace

void InstallFieldKeyRule(QLineEdit* edit, FieldKeyRule rule) {
  edit->installEventFilter(new KeyRuleFilter(edit, rule));
}

namespace {

// Drops ';', 0x86 and 0xAC (as the widget holds them) and line breaks from what is typed or
// pasted, before the text changes.
class SeparatorValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    static const QString forbidden = QStringLiteral(";\u2020\u00AC\r\n");
    for (int i = static_cast<int>(input.size()) - 1; i >= 0; --i) {
      if (forbidden.contains(input[i])) {
        input.remove(i, 1);
        if (i < pos) --pos;
      }
    }
    return Acceptable;
  }
};

}  // namespace

void InstallSeparatorGuard(QLineEdit* edit) {
  edit->setValidator(new SeparatorValidator(edit));
}

bool HasLineSeparator(std::string_view text) {
  return text.find_first_of(";\x86\xAC\r\n") != std::string_view::npos;
}

std::string SeparatorMessage(std::string_view field) {
  return "Error with '" + std::string(field) +
         "' field (the characters ; \x86 \xAC and line breaks are not permitted)";
}
