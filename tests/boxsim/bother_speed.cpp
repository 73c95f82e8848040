/*
 * Sets any baud rate on a serial descriptor through Linux termios2: it reads the settings, swaps
 * the CBAUD field for BOTHER, sets both speeds and writes them back.
 */
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

bool SetBotherSpeed(int fd, int baud) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~CBAUD;
  settings.c_cflag |= BOTHER;
  settings.c_ispeed = settings.c_ospeed = static_cast<unsigned>(baud);
  return ioctl(fd, TCSETS2, &settings) == 0;
}
