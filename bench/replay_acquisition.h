// The acquisition that the run benchmarks replay and the live-run measurement streams: three
// receivers with four RF descriptions each (item strings as the RF configuration holds them),
// telegrams of four IDs per description on every receiver, noise between the telegrams of the
// second receiver (an ASK receiver without carrier).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

inline constexpr int kSamplesPerSecond = 100000;
// Receiver types of the four inputs for the "+REC" switch: channel 0 not connected, then
// "RF 433.92MHz", "RF 315.00MHz" and "RF 434.42MHz".
inline constexpr const char* kReceiverSwitch = "+REC0324";
extern const char* const kReceivers[3];

// The description item strings of receiver k (0..2), four each.
std::vector<std::string> DescriptionItems(int receiver);
// Their names, as the run configuration lists them.
std::vector<std::string> DescriptionNames(int receiver);
// Every item, receiver by receiver.
std::vector<std::string> AllDescriptionItems();

struct Samples {
  std::vector<std::uint8_t> levels;  // one a sample, bit k = channel k
  std::int64_t telegrams = 0;
};
// count samples carrying telegramsPerSecond telegrams in all, spread evenly over the receivers.
Samples MakeSamples(std::int64_t count, double telegramsPerSecond, unsigned seed);

// A saved acquisition (.bin) as "Save last acquisitions" writes it; false when not written.
bool WriteAcquisitionFile(const std::string& path, const std::vector<std::uint8_t>& levels);
// The Rx board's stream bytes (two samples a byte, the first in the low nibble), as the box
// simulator plays them; false when not written.
bool WriteStreamFile(const std::string& path, const std::vector<std::uint8_t>& levels);

}  // namespace replay
