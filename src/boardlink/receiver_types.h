// The receivers plugged into the box's four channels: the level that the Tx board's analog
// converter measures on a channel and the sixteen receiver types such a reading falls in.
//
// One reading of channel c (0..3) on the Tx port, each step a register command:
//   85 := FF, 9F := 80, 1F := 81 + 8c, 1F := 85 + 8c, read 1E (high part), read 9E (low part)
#pragma once

namespace platform {
class SerialPort;
}

namespace boardlink {

inline constexpr int kReceiverTypeCount = 16;
// "not connected", "LF 125.00kHz", ... "LSE Magnetic", then four times "not defined".
extern const char* const kReceiverTypeNames[kReceiverTypeCount];

// The type 0..15 of a 10-bit reading: the first whose upper bound the reading stays below.
int ClassifyReceiverLevel(int reading);

struct ChannelLevel {
  int high = -1;  // -1: no reply byte
  int low = -1;
  // A missing byte enters the reading as -1; the channel gets whatever type that falls in.
  int Reading() const { return high * 256 + low; }
  bool Complete() const { return high >= 0 && low >= 0; }
};
ChannelLevel ReadChannelLevel(platform::SerialPort* txPort, int channel);

}  // namespace boardlink
