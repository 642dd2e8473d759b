// PLACEHOLDER until the selection screen is built.
#include "selection/selection.h"

namespace zk {
void ShowSelectionScreen() {}
}  // namespace zk
