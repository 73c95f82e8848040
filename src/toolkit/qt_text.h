// Conversions between system texts (cp1252 bytes) and widget texts. Only widgets see QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace toolkit {

QString ToQ(std::string_view bytes);
std::string FromQ(const QString& text);
// A path from the OS (file dialog) as the bytes that open it.
std::string PathFromQ(const QString& path);
QString PathToQ(std::string_view path);

}  // namespace toolkit
