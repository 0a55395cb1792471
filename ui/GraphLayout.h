#pragma once
// The random source of the graph layout.
//
// The program has one uniform generator of values in [0, 1). It starts from a
// fixed seed and is never reseeded, so the same documents set in the same
// order lay out the same way on every run. Only the layout draws from it. A
// graph takes its generator as a function so that tests can hand it their own
// fresh, identically seeded one.
#include <cstdint>
#include <functional>
#include <random>

using TcUniformSource = std::function<double()>;

class TcUniformRandom final
{
public:
  static constexpr std::uint32_t FixedSeed = 20260101u;

  explicit TcUniformRandom(std::uint32_t seed = FixedSeed) : m_engine(seed) {}
  // 53 random bits from two engine outputs; mt19937's sequence is fixed by
  // the standard, so the values are the same with every library.
  double Next()
  {
    const std::uint64_t high = m_engine() >> 5;
    const std::uint64_t low = m_engine() >> 6;
    return double(high * 67108864u + low) / 9007199254740992.0;
  }
  double operator()() { return Next(); }

private:
  std::mt19937 m_engine;
};

// The program's generator.
TcUniformRandom &ProgramRandom();
// A source drawing from the program's generator.
TcUniformSource ProgramRandomSource();
