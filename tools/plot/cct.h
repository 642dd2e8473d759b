// The times of a CCT diagram, from one cooling branch whose points have times: where the cooling
// begins, the start, mid and finish of the transformation measured from t0, and the cooling rate
// between 800 and 500 °C. Plain arithmetic on the branch's points, apart from any file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace plottool {

// A cooling branch in point order: temperatures in °C, times in s.
struct CoolingCurve {
  std::vector<double> T;
  std::vector<double> t;
};

// A hold at the top reads as part of the top while its temperature stays this close to the
// branch's first (highest) point; the thermocouple of a hold wanders by about a degree.
inline constexpr double kTopBand = 2;
// The span of the usual cooling rate of steels, t8/5.
inline constexpr double kRateHigh = 800;
inline constexpr double kRateLow = 500;

// The last point of the top: from the branch's first point, every point up to it lies within
// kTopBand of the first one's temperature. Crossings are looked for from there. 0 for an empty
// branch.
std::size_t TopEnd(const std::vector<double>& T);

// A step in time this many times the branch's usual one is a gap: a hold the import left out.
inline constexpr double kTimeGapFactor = 20;

// kTimeGapFactor times the median of the steps by which the times go forward; HUGE_VAL when
// they never do.
double TimeGapLimit(const std::vector<double>& t);

// The first point from which the times run on through the top: after the last gap in time
// among the points within 3 kTopBand of the first point's temperature; 0 without such a gap.
std::size_t TimesBegin(const CoolingCurve& curve);

// The time where the branch first reaches `temperature` in point order from point `from`:
// linear between the two points of the first segment that spans it (the first of the two when
// they share the temperature). nullopt when no segment from `from` on does.
std::optional<double> TimeAtTemperature(const CoolingCurve& curve, double temperature,
                                        std::size_t from = 0);

// The moment the cooling leaves the top: the fall through its first degrees (from the last
// crossing of kTopBand below the first, highest point, from `begin` on, to the first of
// 3 kTopBand) drawn back to the first point's temperature, so that neither a hold at the top nor
// the band itself delays it. Not before the first point; the last point of the top when the branch
// falls less than that.
double CoolingStart(const CoolingCurve& curve, std::size_t top, std::size_t begin = 0);

// Where t0 lies: the top (nullopt), that is CoolingStart, or the first crossing of a temperature
// after the top.
struct T0Choice {
  std::optional<double> temperature;
};

struct CctTimes {
  std::size_t top = 0;         // the top's last point, from TimesBegin on
  std::optional<double> t0;    // absolute, as the points' times; nullopt when the branch never
                               // reaches the --t0 temperature
  std::optional<double> t8_5;  // s from 800 to 500 °C, when the branch crosses both
  std::optional<double> rate;  // °C/s: 300 / t8_5
  // Times from t0 of the temperatures given, where the branch reaches them after its top.
  std::optional<double> start;
  std::optional<double> mid;
  std::optional<double> finish;
};

CctTimes ComputeCctTimes(const CoolingCurve& curve, std::optional<double> start,
                         std::optional<double> mid, std::optional<double> finish, T0Choice t0);

// The mean cooling rate over the whole branch from its top, °C/s: what orders the samples that
// do not reach both 800 and 500 °C. nullopt for a branch without time to spare.
std::optional<double> MeanRate(const CoolingCurve& curve, std::size_t top);

// "1 °C/s", "25 °C/s", "0.15 °C/s", "120 °C/s": two significant digits below 100.
std::string RateLabel(double rate);

}  // namespace plottool
