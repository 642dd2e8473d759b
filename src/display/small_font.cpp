// PLACEHOLDER until the small font is built.
#include "display/small_font.h"

namespace zk {
void DrawSmallText(std::string_view) {}
}  // namespace zk
