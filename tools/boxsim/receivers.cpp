/*
 * Turns a receiver type name or a raw reading into the converter reading the simulator sets on a
 * channel. A text that parses whole as a decimal number is range-checked and used as it stands;
 * any other text is matched against the type table, ignoring case, and gives the middle of that
 * type's range. For example, "RF 433.92MHz" gives (162 + 224) / 2 = 193. ReceiverLevels splits a
 * comma list and calls ReceiverLevel for each non-empty entry, in channel order.
 */
#include "receivers.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace boxsim {

namespace {

struct ReceiverType {
  const char* name;
  int low, high;  // readings of the type, both included
};

// "not defined" stands for the four upper types alike; its first range is taken.
constexpr ReceiverType kTypes[] = {
    {"not connected", 0, 31},   {"LF 125.00kHz", 32, 97},   {"RF 315.00MHz", 98, 161},
    {"RF 433.92MHz", 162, 224}, {"RF 434.42MHz", 225, 287}, {"RF 314.82MHz", 288, 356},
    {"Specific1", 357, 419},    {"Specific2", 420, 478},    {"Specific3", 479, 536},
    {"Specific4", 537, 596},    {"LSE Optical", 597, 663},  {"LSE Magnetic", 664, 732},
    {"not defined", 733, 804}};

// Only 'A'..'Z' are folded, by adding 32, so any other byte must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string TypeNames() {
  std::string names;
  for (const ReceiverType& t : kTypes) names += std::string(names.empty() ? "" : ", ") + t.name;
  return names;
}

}  // namespace

int ReceiverLevel(std::string_view text) {
  int reading = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), reading);
  // The number path is taken only when the whole text parsed, so "12ab" falls through to the name
  // lookup and throws there.
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
    if (reading < 0 || reading > 1023)
      throw std::invalid_argument("receiver reading out of 0..1023: " + std::string(text));
    return reading;
  }
  for (const ReceiverType& t : kTypes) {
    if (SameText(text, t.name)) return (t.low + t.high) / 2;
  }
  throw std::invalid_argument("unknown receiver \"" + std::string(text) +
                              "\": a reading 0..1023 or one of " + TypeNames());
}

std::array<int, 4> ReceiverLevels(std::string_view list) {
  std::array<int, 4> levels{};
  // The loop ends only by returning after the last entry or by throwing. For "LF 125.00kHz,,5",
  // channel 0 gets 64, channel 1 stays 0 and channel 2 gets 5; a fifth entry, even an empty one
  // after a trailing comma, throws.
  for (std::size_t channel = 0;; ++channel) {
    if (channel == levels.size())
      throw std::invalid_argument("more than four receivers: " + std::string(list));
    const auto comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    if (!entry.empty()) levels[channel] = ReceiverLevel(entry);
    if (comma == std::string_view::npos) return levels;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace boxsim
