// zornikat: the viewer. Everything happens in RunProgram.
#include "run/run.h"

int main(int argc, char** argv) { return zk::RunProgram(argc, argv); }
