// The program as its user starts it, for the update tests that watch it from outside: its own
// entry routine, with every prompt answered as nobody at the station would (No, Cancel, OK) and
// written to standard error, since no test can click an offscreen message box of another process.
#include "app/start_up.h"
#include "toolkit/unattended.h"

int main(int argc, char** argv) {
  const toolkit::UnattendedResponder prompts;
  return RunTellavix(argc, argv);
}
