/*
 * Converts between the system's cp1252 byte strings and Qt's UTF-16 QString, while paths go
 * through Qt's file-name encoding instead; the line-edit helpers reuse the text conversion.
 */
#include "toolkit/qt_text.h"

#include <QFile>
#include <QLineEdit>

#include "toolkit/core/cp1252.h"

namespace toolkit {

QString ToQ(std::string_view bytes) {
  const std::u16string u = Cp1252ToUtf16(bytes);
  return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

std::string FromQ(const QString& text) {
  // The view spans text.size() UTF-16 code units of the QString's buffer, so no terminator is
  // relied on.
  return Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}

std::string PathFromQ(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString PathToQ(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string Text(const QLineEdit* edit) {
  return FromQ(edit->text());
}

void SetText(QLineEdit* edit, std::string_view text) {
  edit->setText(ToQ(text));
}

}  // namespace toolkit
