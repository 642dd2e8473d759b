// zornikat: the viewer. Everything happens in RunProgram.
#include "display/screen.h"
#include "run/run.h"

int main(int argc, char** argv) {
  zk::InstallFatalErrorReport();
  zk::UseWindowBackend();
  return zk::RunProgram(argc, argv);
}
