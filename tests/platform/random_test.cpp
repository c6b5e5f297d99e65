// The game's random draws are the same on every standard library: on this
// one (the desktop's) they are exactly its distributions' draws, so a seed
// gives the runs it always gave; the browser's library gets the same.
#include "game/platform/Random.h"

#include <gtest/gtest.h>

namespace chroma {
namespace {

TEST(Random, DrawsAreThoseOfTheDesktopLibrarysDistributions) {
#if defined(__GLIBCXX__)
  const struct {
    int lo, hi;
  } ranges[] = {{0, 0}, {0, 1}, {0, 2}, {0, 5}, {-3, 3}, {0, 1000003}, {0, 2147483646}};
  for (unsigned seed : {1u, 3u, 7u, 12345u}) {
    for (const auto& r : ranges) {
      std::mt19937 a(seed), b(seed);
      for (int i = 0; i < 500; ++i)
        ASSERT_EQ(RandomInt(a, r.lo, r.hi), std::uniform_int_distribution<int>(r.lo, r.hi)(b))
            << "seed " << seed << " range " << r.lo << ".." << r.hi << " draw " << i;
    }
    std::mt19937 a(seed), b(seed);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(RandomUnit(a), std::uniform_real_distribution<float>(0, 1)(b));
  }
#else
  GTEST_SKIP() << "the reference draws are libstdc++'s";
#endif
}

TEST(Random, DrawsStayInTheirRange) {
  std::mt19937 g(5);
  for (int i = 0; i < 10000; ++i) {
    const int v = RandomInt(g, -2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    const float f = RandomUnit(g);
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
}

}  // namespace
}  // namespace chroma
