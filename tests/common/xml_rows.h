// Reads a result file as every reader of it would: with Qt's strict XML reader, which refuses
// what is not well-formed (a repeated attribute, a bad name, a raw '<', bytes that are no UTF-8).
#pragma once

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/cp1252.h"

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

struct XmlRows {
  std::string error;                // empty when the file is well-formed
  std::vector<XmlAttributes> rows;  // the ROW elements' attributes, values back in cp1252
};

inline std::string XmlCp1252(QStringView text) {
  return toolkit::Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<std::size_t>(text.size())));
}

inline XmlRows ReadXmlRows(const std::string& path) {
  XmlRows out;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = "cannot open " + path;
    return out;
  }
  QXmlStreamReader reader(&file);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"ROW") continue;
    XmlAttributes row;
    for (const QXmlStreamAttribute& a : reader.attributes())
      row.emplace_back(XmlCp1252(a.name()), XmlCp1252(a.value()));
    out.rows.push_back(std::move(row));
  }
  if (reader.hasError())
    out.error =
        reader.errorString().toStdString() + " at line " + std::to_string(reader.lineNumber());
  return out;
}

// The value of the attribute called name in a row ("<none>" when there is none).
inline std::string XmlValue(const XmlAttributes& row, const std::string& name) {
  for (const auto& [n, v] : row)
    if (n == name) return v;
  return "<none>";
}
