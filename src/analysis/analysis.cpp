// PLACEHOLDER until the analysis is built.
#include "analysis/analysis.h"

namespace zk {
void PrepareCurve() {}
Single EstimateSlope(const Single*, const Single*, int) { return 0; }
void ComputeDerivatives() {}
}  // namespace zk
