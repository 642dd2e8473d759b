// Curve analysis: prepared temperatures, baseline correction, and the derivatives computed with
// the trimmed-mean slope estimator.
#pragma once

#include "datafile/sample_table.h"

namespace zk {

// CurveData, the prepared part. Elements above N, and derivative elements this sample does not
// compute, read as 0.
inline Single TD[kTableSize] = {};
inline Single YC[kTableSize] = {};
inline Single D1[kTableSize] = {};
inline Single D2[kTableSize] = {};

inline Single TMin = -200;
inline Single TMax = 800;
inline int IMax = 0;
inline Single YMin = 0;
inline Single YMax = 0;
inline Single D2Min = 0;
inline Single D2Max = 0;

// Baseline and window statistics of the last preparation, kept for inspection.
inline Single PeakMean = 0, PeakSlope = 0, EndValue = 0;
inline Single A1 = 0, B1 = 0, A2 = 0, B2 = 0, C2 = 0;

// Reads N, T, Y and ViewMode; writes TD, YC, TMin, TMax, IMax, YMin, YMax.
void PrepareCurve();

// The slope at point i from the six neighbour slopes of X and F at i - 3 to i + 3: the mean of
// the middle four after sorting.
Single EstimateSlope(const Single* X, const Single* F, int i);

// Writes D1(4..N-3), D2(7..N-6), D2Min and D2Max from TD and YC.
void ComputeDerivatives();

}  // namespace zk
