// Speed that the program has set on the slave side of a pseudo-terminal, read on the master.
#pragma once

namespace boxsim {

// Baud rate in bits per second, also for custom rates (termios2 with BOTHER); -1 on failure.
int PcSpeed(int masterFd);

}  // namespace boxsim
