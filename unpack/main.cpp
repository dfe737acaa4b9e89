// Krmunpack's entry point: hands the command line over to the run.
#include <cstdio>

#include "platform/console.h"
#include "unpack/Krmunpack.h"

int main(int argc, char** argv) {
  krm::StreamConsole out(stdout);
  krm::StreamConsole err(stderr);
  return krm::RunKrmunpackMain(argc, argv, out, err);
}
