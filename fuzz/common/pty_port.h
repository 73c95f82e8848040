// A pseudo-terminal that the serial port code opens as COM1 of a port folder: the target writes
// what the other side (a board, the test controller) sends at the master end and reads there
// what the code sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

class PtyPort {
 public:
  // Makes the pseudo-terminal and a port folder under the scratch folder with COM1 in it, and
  // points TELLAVIX_PORTS there.
  PtyPort();
  int ComNumber() const { return 1; }

  // Writes bytes at the master end and waits until the opened port (slaveFd) can read all of
  // them, so that a read of the code never depends on how fast the kernel passes them on. At most
  // 1024 bytes beyond what is already waiting.
  void Send(int slaveFd, std::string_view bytes);
  // The bytes waiting to be read on the opened port.
  static int Waiting(int slaveFd);
  // Drops what the code has not read yet, and returns what it sent since the last call.
  void DropInput(int slaveFd);
  std::string TakeSent();

 private:
  int master_ = -1;
};

}  // namespace fuzz
