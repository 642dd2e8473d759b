// PLACEHOLDER until the program's entry is built.
#include "run/run.h"

namespace zk {
int RunProgram(int, char**) { return 0; }
}  // namespace zk
