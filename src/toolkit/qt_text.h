// Conversions between system texts (cp1252 bytes) and widget texts. Only widgets see QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QLineEdit;

namespace toolkit {

QString ToQ(std::string_view bytes);
std::string FromQ(const QString& text);
// A path from the OS (file dialog) as the bytes that open it.
std::string PathFromQ(const QString& path);
QString PathToQ(std::string_view path);

// An edit's text as a system text, and back.
std::string Text(const QLineEdit* edit);
void SetText(QLineEdit* edit, std::string_view text);

}  // namespace toolkit
