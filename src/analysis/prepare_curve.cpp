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
  return (j >= 1 && j <= LoadedSample.N) ? LoadedSample.Y[j] : Single{0};
}

// TD(1..N) from T into td, td[0] read as the point before the first; returns the lowest
// temperature the preparation finds: -200, or a prepared temperature below it.
Single PreparedTemperatures(Single* td) {
  const auto& s = LoadedSample;
  Single lowest = -200;
  Single highest = 0;
  for (int j = 1; j <= s.N; ++j) {
    td[j] = s.T[j];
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
  auto& a = CurveAnalysis;
  const Single lowest = PreparedTemperatures(a.TD);
  int highest = 0;
  for (int j = 1; j <= LoadedSample.N; ++j) {
    // The first point of the highest temperature, also when no temperature exceeds 0: IMax
    // must belong to this sample, whatever was shown before it.
    if (highest == 0 || a.TD[j] > a.TD[highest]) highest = j;
  }
  a.TMin = TemperatureRange.Given ? TemperatureRange.RangeMin : lowest;
  a.TMax = TMaxOfPreparation();
  a.IMax = highest;
}

void ComputeWindowStatistics() {
  auto& a = CurveAnalysis;
  const int windowStart = a.IMax - kHalfWindow;
  const int windowEnd = a.IMax + kHalfWindow;
  a.PeakMean = 0;
  for (int j = windowStart; j <= windowEnd; ++j) {
    a.PeakMean = Store(X(WindowY(j)) / kWindowCount + X(a.PeakMean));
  }
  a.EndValue = Store(-X(a.PeakMean));
  a.PeakSlope = 0;
  for (int j = windowStart; j <= windowEnd; ++j) {
    a.PeakSlope = Store((X(WindowY(j)) - X(WindowY(j - 1))) / kWindowCount + X(a.PeakSlope));
  }
}

void ComputeBaseline() {
  auto& a = CurveAnalysis;
  a.A1 = 0;
  a.B1 = 0;
  a.A2 = 0;
  a.B2 = 0;
  a.C2 = 0;
  // A run that ends at its highest temperature has no second part to fit; with N = 0 there is
  // nothing to fit at all (IMax is then 0 as well).
  if (a.IMax == LoadedSample.N) return;
  const Extended g = X(a.PeakMean);
  const Extended s = X(a.PeakSlope);
  const Extended e = X(a.EndValue);
  const Extended m = X(a.IMax);
  const Extended n = X(LoadedSample.N);
  a.A1 = Store(Div(s - Div(g, m), m));
  a.B1 = Store(Div(2 * g, m) - s);
  a.A2 = Store(Div(((g - s * m) - e) + s * n, (((-m) * m) - n * n) + (2 * n) * m));
  a.B2 = Store(s - (2 * X(a.A2)) * m);
  a.C2 = Store((g - s * m) + (X(a.A2) * m) * m);
}

void ComputePlottedValues(bool corrected) {
  auto& a = CurveAnalysis;
  const auto& s = LoadedSample;
  a.YMin = 0;
  a.YMax = 0;
  for (int j = 1; j <= s.N; ++j) {
    const Extended i = X(j);
    a.YC[j] = s.Y[j];
    if (corrected && j <= a.IMax) a.YC[j] = Store(X(a.YC[j]) - ((X(a.A1) * i) * i + X(a.B1) * i));
    if (corrected && j > a.IMax) {
      a.YC[j] = Store(X(a.YC[j]) - (((X(a.A2) * i) * i + X(a.B2) * i) + X(a.C2)));
    }
    if (a.YC[j] > a.YMax) {
      a.YMax = a.YC[j];
    } else if (a.YC[j] < a.YMin) {
      a.YMin = a.YC[j];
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
  scratch[0] = CurveAnalysis.TD[0];
  return PreparedTemperatures(scratch);
}

Single TMaxOfPreparation() {
  return TemperatureRange.Given ? TemperatureRange.RangeMax : 800;
}

void PrepareCurve(bool corrected) {
  const FatalErrorPlace place("preparation");
  auto& a = CurveAnalysis;
  // What lies beyond this sample's points reads as 0, as in a fresh run.
  for (int j = LoadedSample.N + 1; j < kTableSize; ++j) {
    a.TD[j] = 0;
    a.YC[j] = 0;
  }
  PrepareTemperatures();
  ComputeWindowStatistics();
  ComputeBaseline();
  ComputePlottedValues(corrected);
}

}  // namespace zk
