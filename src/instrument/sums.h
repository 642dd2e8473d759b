// A sum that keeps its digits over millions of terms (Neumaier's compensated summation): the
// rounding error of each addition is carried along and added back at the end. Not part of the
// room's interface.
#pragma once

#include <cmath>

namespace zk::instrument {

class CompensatedSum {
 public:
  void Add(double x) {
    const double t = sum_ + x;
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double Value() const { return sum_ + compensation_; }
  void Clear() { sum_ = compensation_ = 0; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

}  // namespace zk::instrument
