// Krmpack's entry point: hands the command line over to the run.
#include <cstdio>

#include "driver/Krmpack.h"
#include "platform/console.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  krm::platform::KeepFreedMemory();
  krm::StreamConsole console(stdout);
  // Standard output is flushed before each warning, so that where both
  // streams reach one terminal or file, the lines stand in the order printed.
  krm::StreamConsole errors(stderr, &console);
  const int status = krm::RunKrmpackMain(argc, argv, console, errors);
  // The status reports the container: once it is in place, a success line
  // that could not be written (standard output closed or full) changes
  // nothing about it, and nothing more is said.
  console.Flush();
  return status;
}
