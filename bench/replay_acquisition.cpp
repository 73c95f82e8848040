// Builds the benchmarks' acquisition from the descriptions' own item strings: every telegram is
// its description's preamble and field values, coded by the chip encoder.
#include "replay_acquisition.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "frames/core/chip_encoder.h"

namespace replay {

// Receiver r of MakeSamples sends on level bit 1 << (r + 1). Its description names begin with the
// letter 'A' + r.
const char* const kReceivers[3] = {"RF 433.92MHz", "RF 315.00MHz", "RF 434.42MHz"};

namespace {

struct Field {
  const char* name;
  int bits;
  const char* columns;  // offset;resolution;unit;display
};

// A receiver's baud rate. There is one coding per description index d from 0 to 3, and all four
// descriptions share the same fields. When noisy is set, random toggling fills the gap before each
// telegram.
struct Receiver {
  int baud;
  int codings[4];
  std::vector<Field> fields;
  bool noisy;
};

// No preamble is another one shifted: each telegram matches its own description only.
const char* const kPreambles[4] = {"AAAA", "F0F0", "CCCC", "FF00"};

const std::vector<Receiver>& Receivers() {
  static const std::vector<Receiver> r = {
      {9600,
       {0, 0, 0, 0},
       {{"ID", 32, "0;1;;Y"},
        {"Status", 8, "0;1;;N"},
        {"Pressure", 8, "0;0.02;bar;P"},
        {"Temp", 8, "-50;1;degC;Y"},
        {"Counter", 8, "0;1;;N"}},
       false},
      {19200,
       {0, 0, 0, 0},
       {{"ID", 32, "0;1;;Y"},
        {"Pressure", 12, "0;0.01;bar;P"},
        {"Temp", 8, "-50;1;degC;Y"},
        {"Battery", 8, "1.5;0.02;V;Y"},
        {"Accel", 12, "-200;0.1;g;N"},
        {"Counter", 8, "0;1;;N"}},
       true},
      {4800,
       {2, 2, 3, 3},
       {{"ID", 24, "0;1;;Y"},
        {"Status", 8, "0;1;;N"},
        {"Pressure", 8, "0;0.02;bar;P"},
        {"Temp", 8, "-50;1;degC;Y"}},
       false},
  };
  return r;
}

std::string Name(int receiver, int d) {
  // For example, Name(1, 2) is "TpmsB2".
  return std::string("Tpms") + static_cast<char>('A' + receiver) + std::to_string(d);
}

// Writes bits/4 hexadecimal digits, most significant first: Hex(0x2B, 8) is "2B".
std::string Hex(std::uint64_t value, int bits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int shift = bits - 4; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 15];
  return s;
}

// Chip duration in microseconds, as the RF analysis computes it.
unsigned ChipTime(int baud, int coding) {
  // Integer microseconds. At 9600 baud with coding 0 this is 500000/9600 = 52. At 4800 baud it is
  // 104 for coding 2 and 333333/4800 = 69 for coding 3.
  return static_cast<unsigned>((coding == 3 ? 333333 : 500000) / baud);
}

// The chips of one telegram of description d of a receiver, for sensor k.
std::string Telegram(const Receiver& rx, int receiver, int d, int k, std::mt19937& rng) {
  std::string data;
  for (const Field& f : rx.fields) {
    // A random value masked to the field's width. No field is wider than 32 bits, so the shift
    // stays in range.
    std::uint64_t v = rng() & ((1ull << f.bits) - 1);
    if (std::string(f.name) == "ID") {
      // The ID carries the receiver, the description and the sensor. Receiver 1, d 2, k 3 gives
      // 0x1A2B1203. A 24-bit ID for receiver 2, d 0, k 1 gives 0xC32001.
      v = (f.bits == 32 ? 0x1A2B0000u : 0xC30000u) | static_cast<unsigned>(receiver << 12) |
          static_cast<unsigned>(d << 8) | static_cast<unsigned>(k);
    }
    data += Hex(v, f.bits);  // every field here is a whole number of hexadecimal digits
  }
  return EncodeFrameText(std::string(kPreambles[d]) + "h " + data + "h", rx.codings[d], PwmChips{});
}

}  // namespace

std::vector<std::string> DescriptionItems(int receiver) {
  const Receiver& rx = Receivers()[static_cast<std::size_t>(receiver)];
  std::vector<std::string> items;
  for (int d = 0; d < 4; ++d) {
    std::string fields;
    for (const Field& f : rx.fields) {
      // Field entries are separated by the byte '\x86', and the item's keys by '\xAC'. Each entry
      // is name;bits;offset;resolution;unit;display followed by two empty columns.
      if (!fields.empty()) fields += '\x86';
      fields += std::string(f.name) + ";" + std::to_string(f.bits) + ";" + f.columns + ";;";
    }
    items.push_back("Name:" + Name(receiver, d) + "\xAC" + "Preamble:" + kPreambles[d] + "h\xAC" +
                    "Baudrate:" + std::to_string(rx.baud) + "\xAC" + "Coding:" +
                    std::to_string(rx.codings[d]) + "\xAC" + "Fields:" + fields + "\xAC");
  }
  return items;
}

std::vector<std::string> DescriptionNames(int receiver) {
  std::vector<std::string> names;
  for (int d = 0; d < 4; ++d) names.push_back(Name(receiver, d));
  return names;
}

std::vector<std::string> AllDescriptionItems() {
  std::vector<std::string> all;
  // Twelve items in receiver-major order: the item for receiver r and description d is at index
  // 4*r + d.
  for (int r = 0; r < 3; ++r)
    for (std::string& item : DescriptionItems(r)) all.push_back(std::move(item));
  return all;
}

Samples MakeSamples(std::int64_t count, double telegramsPerSecond, unsigned seed) {
  Samples out;
  out.levels.assign(static_cast<std::size_t>(count), 0);
  const auto& receivers = Receivers();
  // Each receiver sends one telegram in every period, at a random point of its first half.
  const auto period = static_cast<std::int64_t>(kSamplesPerSecond * 3 / telegramsPerSecond);
  for (std::size_t r = 0; r < receivers.size(); ++r) {
    const Receiver& rx = receivers[r];
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (r + 1));
    // Each receiver has its own generator, seeded with seed + r, so a given seed always yields the
    // same samples.
    std::mt19937 rng(seed + static_cast<unsigned>(r));
    // at is the first sample this receiver has not written yet. Noise starts there, so it never
    // overwrites the previous telegram.
    std::int64_t at = 0;
    for (std::int64_t start = 0; start < count; start += period) {
      const std::int64_t begin = start + static_cast<std::int64_t>(rng() % (period / 2 + 1));
      if (rx.noisy) {
        // The receiver settles on the carrier 2 ms before the preamble.
        const std::int64_t quiet = std::max(at, begin - 200);
        std::uint8_t level = 0;
        while (at < quiet && at < count) {
          // Noise runs last 3 to 62 samples, alternating, and start low.
          const std::int64_t end =
              std::min({at + 3 + static_cast<std::int64_t>(rng() % 60), quiet, count});
          if (level)
            for (std::int64_t i = at; i < end; ++i) out.levels[static_cast<std::size_t>(i)] |= bit;
          at = end;
          level ^= 1;
        }
      }
      const int d = static_cast<int>(rng() % 4);
      const std::string chips =
          Telegram(rx, static_cast<int>(r), d, static_cast<int>(rng() % 4), rng);
      const unsigned t = ChipTime(rx.baud, rx.codings[d]);
      // Each sample spans 10 µs of chip time, so sample m takes chip m*10/t. With t = 52, a chip
      // covers about 5.2 samples.
      const auto length = static_cast<std::int64_t>(chips.size() * t / 10);
      // The break ends this receiver's sequence. A telegram is counted only once it has been
      // written.
      if (begin + length + period / 4 > count) break;  // only whole telegrams, with idle after
      for (std::int64_t m = 0; m < length; ++m)
        if (chips[static_cast<std::size_t>(m * 10 / t)] == '1')
          out.levels[static_cast<std::size_t>(begin + m)] |= bit;
      at = begin + length;
      ++out.telegrams;
    }
  }
  return out;
}

namespace {
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Fails if the open, any byte of the write, or the close fails.
  return std::fclose(f) == 0 && ok;
}
}  // namespace

bool WriteAcquisitionFile(const std::string& path, const std::vector<std::uint8_t>& levels) {
  std::vector<std::uint8_t> bytes(2 * levels.size());
  // Each level is written as two identical bytes.
  for (std::size_t i = 0; i < levels.size(); ++i) bytes[2 * i] = bytes[2 * i + 1] = levels[i];
  return WriteBytes(path, bytes);
}

bool WriteStreamFile(const std::string& path, const std::vector<std::uint8_t>& levels) {
  std::vector<std::uint8_t> bytes(levels.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((levels[2 * i] & 15) | (levels[2 * i + 1] & 15) << 4);
  return WriteBytes(path, bytes);
}

}  // namespace replay
