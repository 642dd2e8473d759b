// Curve preparation: prepared temperatures, the temperature range, the point of highest
// temperature, the two-quadratic baseline that meets there, and the plotted values.
#include "analysis/analysis.h"
#include "base/fatal_error.h"

namespace zk {
namespace {

constexpr int kHalfWindow = 5;
constexpr Extended kWindowCount = 2 * kHalfWindow + 1;

// The window around IMax may reach past either end of the sample; there it reads 0, never an
// element that an earlier, longer sample left behind.
Single WindowY(int j) {
  return (j >= 1 && j <= N) ? Y[j] : Single{0};
}

// TD(1..N) from T into td, td[0] read as the point before the first; returns the lowest
// temperature the preparation finds: -200, or a prepared temperature below it.
Single PreparedTemperatures(Single* td) {
  Single lowest = -200;
  Single highest = 0;
  for (int j = 1; j <= N; ++j) {
    td[j] = T[j];
    // Neighbours must not share a temperature, or a slope between them would divide by zero.
    // For j = 1 the previous value is TD(0), always 0.
    if (td[j] == td[j - 1]) td[j] = Store(X(td[j]) + X(kOneTenth));
    if (td[j] > highest) {
      highest = td[j];
    } else if (td[j] < lowest) {
      lowest = td[j];
    }
  }
  return lowest;
}

void PrepareTemperatures() {
  const Single lowest = PreparedTemperatures(TD);
  int highest = 0;
  for (int j = 1; j <= N; ++j) {
    // The first point of the highest temperature, also when no temperature exceeds 0: IMax
    // must belong to this sample, whatever was shown before it.
    if (highest == 0 || TD[j] > TD[highest]) highest = j;
  }
  TMin = TemperatureRange.Given ? TemperatureRange.RangeMin : lowest;
  TMax = TMaxOfPreparation();
  IMax = highest;
}

void ComputeWindowStatistics() {
  const int windowStart = IMax - kHalfWindow;
  const int windowEnd = IMax + kHalfWindow;
  PeakMean = 0;
  for (int j = windowStart; j <= windowEnd; ++j) {
    PeakMean = Store(X(WindowY(j)) / kWindowCount + X(PeakMean));
  }
  EndValue = Store(-X(PeakMean));
  PeakSlope = 0;
  for (int j = windowStart; j <= windowEnd; ++j) {
    PeakSlope = Store((X(WindowY(j)) - X(WindowY(j - 1))) / kWindowCount + X(PeakSlope));
  }
}

void ComputeBaseline() {
  A1 = 0;
  B1 = 0;
  A2 = 0;
  B2 = 0;
  C2 = 0;
  // A run that ends at its highest temperature has no second part to fit; with N = 0 there is
  // nothing to fit at all (IMax is then 0 as well).
  if (IMax == N) return;
  const Extended g = X(PeakMean);
  const Extended s = X(PeakSlope);
  const Extended e = X(EndValue);
  const Extended m = X(IMax);
  const Extended n = X(N);
  A1 = Store(Div(s - Div(g, m), m));
  B1 = Store(Div(2 * g, m) - s);
  A2 = Store(Div(((g - s * m) - e) + s * n, (((-m) * m) - n * n) + (2 * n) * m));
  B2 = Store(s - (2 * X(A2)) * m);
  C2 = Store((g - s * m) + (X(A2) * m) * m);
}

void ComputePlottedValues(bool corrected) {
  YMin = 0;
  YMax = 0;
  for (int j = 1; j <= N; ++j) {
    const Extended i = X(j);
    YC[j] = Y[j];
    if (corrected && j <= IMax) YC[j] = Store(X(YC[j]) - ((X(A1) * i) * i + X(B1) * i));
    if (corrected && j > IMax) {
      YC[j] = Store(X(YC[j]) - (((X(A2) * i) * i + X(B2) * i) + X(C2)));
    }
    if (YC[j] > YMax) {
      YMax = YC[j];
    } else if (YC[j] < YMin) {
      YMin = YC[j];
    }
  }
}

}  // namespace

void ResetCurveAnalysis() {
  CurveAnalysis = CurveAnalysisData{};
}

void ResetTemperatureRange() {
  TemperatureRange = TemperatureRangeData{};
}

Single TMinOfPreparation() {
  if (TemperatureRange.Given) return TemperatureRange.RangeMin;
  Single scratch[kTableSize];
  scratch[0] = TD[0];
  return PreparedTemperatures(scratch);
}

Single TMaxOfPreparation() {
  return TemperatureRange.Given ? TemperatureRange.RangeMax : 800;
}

void PrepareCurve(bool corrected) {
  const FatalErrorPlace place("preparation");
  // What lies beyond this sample's points reads as 0, as in a fresh run.
  for (int j = N + 1; j < kTableSize; ++j) {
    TD[j] = 0;
    YC[j] = 0;
  }
  PrepareTemperatures();
  ComputeWindowStatistics();
  ComputeBaseline();
  ComputePlottedValues(corrected);
}

}  // namespace zk
