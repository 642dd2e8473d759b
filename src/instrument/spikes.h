// The points of a record as they are read, with a temperature that jumps alone far from both
// points beside it taken out: a sensor's glitch, judged on a few points either side as they
// pass. Not part of the room's interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instrument/instrument.h"

namespace zk::instrument {

class SpikeFilter {
 public:
  struct Point {
    double t = 0, T = 0, Y = 0;
    int line = 0;
  };

  explicit SpikeFilter(bool timed) : timed_(timed) {}

  // The next point read; every point judged is handed to out(point), in order.
  template <class Out>
  void Add(const Point& p, Out&& out) {
    At(size_++) = p;
    if (size_ - kept_ > kSpikeHalfWindow) Judge(out);
  }
  // After the last point: the points not judged yet are judged with what follows them.
  template <class Out>
  void Finish(Out&& out) {
    while (size_ > kept_) {
      if (size_ - kept_ >= 2) {
        Judge(out);
      } else {
        Keep(out);
      }
    }
  }

  const std::vector<Spike>& Spikes() const { return spikes_; }
  std::size_t Count() const { return count_; }

 private:
  static constexpr std::size_t kRing = 16;
  static_assert(kRing >= 2 * kSpikeHalfWindow + 2);
  // Spikes told by their line and value; the rest only counted.
  static constexpr std::size_t kTold = 8;

  Point& At(std::size_t k) { return ring_[(head_ + k) % kRing]; }

  // The first point not judged yet: left out when it is a spike, else handed on.
  template <class Out>
  void Judge(Out& out) {
    const std::size_t c = kept_;
    if (c > 0) {
      const double a = At(c).T - At(c - 1).T, b = At(c).T - At(c + 1).T;
      // Most points fail here: no lone jump of the least size a spike has.
      if (((a > kSpikeFloor && b > kSpikeFloor) || (a < -kSpikeFloor && b < -kSpikeFloor))) {
        std::array<double, kRing> T{}, t{};
        for (std::size_t k = 0; k < size_; ++k) {
          T[k] = At(k).T;
          t[k] = At(k).t;
        }
        if (IsTemperatureSpike(
                std::span<const double>(T.data(), size_),
                timed_ ? std::span<const double>(t.data(), size_) : std::span<const double>(), c)) {
          if (spikes_.size() < kTold) {
            spikes_.push_back({At(c).line, At(c).T, At(c - 1).T, At(c + 1).T});
          }
          ++count_;
          for (std::size_t k = c; k + 1 < size_; ++k) At(k) = At(k + 1);
          --size_;
          return;
        }
      }
    }
    Keep(out);
  }

  template <class Out>
  void Keep(Out& out) {
    out(At(kept_));
    ++kept_;
    // Only the points a later judgement looks back on stay.
    while (kept_ > kSpikeHalfWindow) {
      head_ = (head_ + 1) % kRing;
      --size_;
      --kept_;
    }
  }

  bool timed_;
  std::array<Point, kRing> ring_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;  // points in the ring
  std::size_t kept_ = 0;  // of them, those judged and handed on, at its front
  std::vector<Spike> spikes_;
  std::size_t count_ = 0;
};

}  // namespace zk::instrument
