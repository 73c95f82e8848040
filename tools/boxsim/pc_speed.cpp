// The kernel's termios2 carries the rate as a number whatever way it was set (B1000000 or
// BOTHER). Its header clashes with <termios.h>, so this file includes neither <termios.h> nor
// <sys/ioctl.h>.
#include "pc_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace boxsim {

int PcSpeed(int masterFd) {
  // On a master the terminal ioctls act on the slave's settings.
  struct termios2 settings {};
  if (ioctl(masterFd, TCGETS2, &settings) != 0) return -1;
  return static_cast<int>(settings.c_ospeed);
}

}  // namespace boxsim
