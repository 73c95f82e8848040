#pragma once

#include <string>
#include <vector>

#include "frames/core/item_string.h"

// An LF frame description item at 125 kHz and 3906 bauds, of the given content and kind.
inline std::string LfFrame(const std::string& name, const std::string& content, bool data) {
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Freq", "125.0");
  item = SetItemField(item, "Content", content);
  item = SetItemField(item, "Baudrate", "3906");
  item = SetItemField(item, "Coding", "0");
  item = SetItemField(item, "Data", data ? "1" : "0");
  return item;
}

// An RF description item with the preamble AAAh, Manchester coding and the given fields.
inline std::string RfDescription(const std::string& name, const std::vector<std::string>& fields,
                                 const std::string& baudrate = "9600") {
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Preamble", "AAAh");
  item = SetItemField(item, "Baudrate", baudrate);
  item = SetItemField(item, "Coding", "0");
  item = SetItemField(item, "Fields", JoinText(fields, kFieldListSep));
  return item;
}
