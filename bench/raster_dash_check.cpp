// The path raster's dash remainder in floats held against the one in
// doubles for every float distance u in [0, 2^24) and every whole period
// from 1 to 16: u − k · period with k the truncated quotient, put right by
// one period either way. The raster takes the float one only there; a
// difference printed here makes its pictures differ. About a minute on three
// threads.
//   check_raster_dash
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

float inDoubles(float u, float period) {
  const double du = u, dp = period;
  const double k = static_cast<double>(static_cast<int>(du * (1.0 / dp)));
  double r = du - k * dp;
  if (r < 0) {
    r += dp;
  } else if (r >= dp) {
    r -= dp;
  }
  return static_cast<float>(r);
}

float inFloats(float u, float period, float inverse) {
  const float k = static_cast<float>(static_cast<int>(u * inverse));
  float r = u - k * period;
  if (r < 0) {
    r += period;
  } else if (r >= period) {
    r -= period;
  }
  return r;
}

}  // namespace

int main() {
  constexpr std::uint32_t kEnd = 0x4b800000u;  // the bits of 2^24
  constexpr unsigned kThreads = 3;
  long total = 0;
  for (int whole = 1; whole <= 16; ++whole) {
    const float period = static_cast<float>(whole), inverse = 1.0f / period;
    std::atomic<long> differing{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        long n = 0;
        for (std::uint32_t bits = t; bits < kEnd; bits += kThreads) {
          float u;
          std::memcpy(&u, &bits, sizeof u);
          const float a = inDoubles(u, period), b = inFloats(u, period, inverse);
          if (std::memcmp(&a, &b, sizeof a) != 0) {
            if (n++ < 3) std::printf("period %d, u %.9g: %.9g in doubles, %.9g in floats\n", whole, u, a, b);
          }
        }
        differing += n;
      });
    }
    for (auto& th : threads) th.join();
    std::printf("period %2d: %ld distances below 2^24 differ\n", whole, differing.load());
    total += differing.load();
  }
  return total == 0 ? 0 : 1;
}
