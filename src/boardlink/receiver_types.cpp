/*
 * Turns a channel's 10-bit analog reading into a receiver type through a table of upper bounds,
 * and takes that reading from the Tx board with register commands.
 */
#include "boardlink/receiver_types.h"

#include "boardlink/board_link.h"

namespace boardlink {

const char* const kReceiverTypeNames[kReceiverTypeCount] = {
    "not connected", "LF 125.00kHz", "RF 315.00MHz", "RF 433.92MHz", "RF 434.42MHz", "RF 314.82MHz",
    "Specific1",     "Specific2",    "Specific3",    "Specific4",    "LSE Optical",  "LSE Magnetic",
    "not defined",   "not defined",  "not defined",  "not defined"};

int ClassifyReceiverLevel(int reading) {
  static const int kBounds[kReceiverTypeCount - 1] = {32,  98,  162, 225, 288, 357, 420, 479,
                                                      537, 597, 664, 733, 805, 861, 915};
  // The bounds rise, so the first bound above the reading decides. For example, 500 stays below
  // 537 at index 8, giving "Specific3"; 20 gives "not connected"; 915 and above fall through to
  // type 15.
  for (int type = 0; type < kReceiverTypeCount - 1; ++type)
    if (reading < kBounds[type]) return type;
  return kReceiverTypeCount - 1;
}

ChannelLevel ReadChannelLevel(platform::SerialPort* txPort, int channel) {
  WriteRegister(txPort, 0x85, 0xFF);
  WriteRegister(txPort, 0x9F, 0x80);
  // For example, channel 2 selects with 1F := 91, then 1F := 95.
  WriteRegister(txPort, 0x1F, 0x81 + 8 * channel);
  WriteRegister(txPort, 0x1F, 0x85 + 8 * channel);
  ChannelLevel level;
  level.high = ReadRegister(txPort, 0x1E);
  level.low = ReadRegister(txPort, 0x9E);
  return level;
}

}  // namespace boardlink
