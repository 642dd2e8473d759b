// Curve analysis: prepared temperatures, baseline correction, and the derivatives computed with
// the trimmed-mean slope estimator.
#pragma once

#include "datafile/sample_table.h"

namespace zk {

// The sample on screen as prepared and analysed. Elements above N, and derivative elements this
// sample does not compute, read as 0.
struct CurveAnalysisData {
  Single TD[kTableSize] = {};
  Single YC[kTableSize] = {};
  Single D1[kTableSize] = {};
  Single D2[kTableSize] = {};
  Single TMin = -200;
  Single TMax = 800;
  int IMax = 0;
  Single YMin = 0;
  Single YMax = 0;
  Single D2Min = 0;
  Single D2Max = 0;
  // Baseline and window statistics of the last preparation, kept for inspection.
  Single PeakMean = 0, PeakSlope = 0, EndValue = 0;
  Single A1 = 0, B1 = 0, A2 = 0, B2 = 0, C2 = 0;
};
inline CurveAnalysisData CurveAnalysis;
// As at the start of a run.
void ResetCurveAnalysis();

// The temperature scale given on the command line (--range TMIN:TMAX), for the whole run. Without
// it TMin is -200, or the lowest prepared temperature below that, and TMax is 800.
struct TemperatureRangeData {
  bool Given = false;
  Single RangeMin = -200;
  Single RangeMax = 800;
};
inline TemperatureRangeData TemperatureRange;
// As at the start of a run: no range given.
void ResetTemperatureRange();

// The estimator reaches D1 at points 4 to N-3 and D2 at points 7 to N-6; elsewhere the arrays
// hold nothing of this sample.
constexpr bool HasD1(int i, int n) {
  return i >= 4 && i <= n - 3;
}
constexpr bool HasD2(int i, int n) {
  return i >= 7 && i <= n - 6;
}

// Reads N, T and Y; writes TD, YC, TMin, TMax, IMax, YMin, YMax. With corrected (the list
// screen's Corrected mode) the baseline is subtracted from the plotted values.
void PrepareCurve(bool corrected);

// The TMin that PrepareCurve will set from the points loaded now, without changing anything: the
// frame is drawn before the preparation and must stand on the same scale.
Single TMinOfPreparation();
Single TMaxOfPreparation();

// The slope at point i from the six neighbour slopes of X and F at i - 3 to i + 3: the mean of
// the middle four after sorting.
Single EstimateSlope(const Single* X, const Single* F, int i);

// Writes D1(4..N-3), D2(7..N-6), D2Min and D2Max from TD and YC.
void ComputeDerivatives();

}  // namespace zk
