// The first and second derivative of the plotted curve, each point from the trimmed mean of the
// six neighbour slopes around it.
#include "analysis/analysis.h"
#include "base/fatal_error.h"

namespace zk {
namespace {

void CompareExchange(Single& a, Single& b) {
  // Strict: equal slopes stay where they are.
  if (a > b) {
    const Single kept = a;
    a = b;
    b = kept;
  }
}

}  // namespace

Single EstimateSlope(const Single* abscissa, const Single* ordinate, int i) {
  Single s[7];  // s[1] to s[6]
  for (int k = 1; k <= 6; ++k) {
    const int a = i + k - 4;
    const int b = a + 1;
    s[k] = Store(Div(X(ordinate[b]) - X(ordinate[a]), X(abscissa[b]) - X(abscissa[a])));
  }
  // A selection sort written out: after the steps that begin with a, s[a] is the smallest of
  // s[a] to s[6].
  for (int a = 1; a <= 5; ++a) {
    for (int b = a + 1; b <= 6; ++b) CompareExchange(s[a], s[b]);
  }
  // The extremes are dropped: a single point far off the curve makes one of them.
  return Store((((X(s[2]) + X(s[3])) + X(s[4])) + X(s[5])) / 4);
}

void ComputeDerivatives() {
  const FatalErrorPlace place("derivatives");
  auto& a = CurveAnalysis;
  // Every element this sample does not compute reads as 0, so nothing of an earlier, longer
  // sample shows through.
  for (int i = 0; i < kTableSize; ++i) {
    a.D1[i] = 0;
    a.D2[i] = 0;
  }
  a.D2Min = 0;
  a.D2Max = 0;
  for (int i = 4; HasD1(i, LoadedSample.N); ++i) a.D1[i] = EstimateSlope(a.TD, a.YC, i);
  for (int i = 7; HasD2(i, LoadedSample.N); ++i) {
    a.D2[i] = EstimateSlope(a.TD, a.D1, i);
    if (i == 7) {
      a.D2Min = a.D2[7];
      a.D2Max = a.D2[7];
    }
    if (a.D2[i] > a.D2Max) {
      a.D2Max = a.D2[i];
    } else if (a.D2[i] < a.D2Min) {
      a.D2Min = a.D2[i];
    }
  }
}

}  // namespace zk
