/*
 * Hands the command line to RunTellavix and returns its exit status.
 */
#include "app/start_up.h"

int main(int argc, char** argv) {
  return RunTellavix(argc, argv);
}
