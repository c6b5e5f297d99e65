// Display-name check against word lists of different sizes (generated,
// deterministic). The check scans the name once through an automaton, so its
// cost should not grow with the list: the 10,000-word case is expected within
// 1.2x of the 100-word case. Size 0 shows the cost of the character rules alone.
//
// Only names that no word refuses are used, so every check scans the whole
// name. Mixed names (letters of both cases and digits) are the usual case.
// Lowercase names share the words' alphabet exactly and keep the automaton in
// its densest levels: the worst case, where the 10,000-word automaton's busy
// part no longer fits the per-core caches.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "protocol/text/NameCheck.h"

namespace {

using chroma::text::CheckText;
using chroma::text::WordFilter;

std::u16string RandomLower(std::mt19937& rng, int minLength, int maxLength) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<int> letter(0, 25);
  std::u16string s(length(rng), u'a');
  for (auto& c : s) c = static_cast<char16_t>(u'a' + letter(rng));
  return s;
}

std::vector<std::u16string> GeneratedWords(std::size_t count) {
  std::mt19937 rng(7);
  std::vector<std::u16string> words;
  words.reserve(count);
  while (words.size() < count) words.push_back(RandomLower(rng, 4, 8));
  return words;
}

std::u16string RandomMixed(std::mt19937& rng) {
  static constexpr char16_t kSymbols[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<int> pick(0, 61);
  std::u16string s(10, u'a');
  for (auto& c : s) c = kSymbols[pick(rng)];
  return s;
}

enum class NameKind { kLower, kMixed };

// Ten-unit names that pass the largest list (and therefore every smaller
// prefix of it), shared by all cases.
const std::vector<std::u16string>& Names(NameKind kind) {
  auto make = [](NameKind k) {
    const WordFilter largest(GeneratedWords(10000));
    std::mt19937 rng(11);
    std::vector<std::u16string> out;
    while (out.size() < 1024) {
      auto name = k == NameKind::kLower ? RandomLower(rng, 10, 10) : RandomMixed(rng);
      if (CheckText(name, 10, largest)) out.push_back(std::move(name));
    }
    return out;
  };
  static const std::vector<std::u16string> lower = make(NameKind::kLower);
  static const std::vector<std::u16string> mixed = make(NameKind::kMixed);
  return kind == NameKind::kLower ? lower : mixed;
}

template <class Check>
void RunChecks(benchmark::State& state, const WordFilter& filter, NameKind kind, Check check) {
  const auto& names = Names(kind);
  std::size_t i = 0;
  std::size_t accepted = 0;
  for (auto _ : state) {
    accepted += check(names[i], 10, filter) ? 1 : 0;
    i = (i + 1) & (names.size() - 1);
  }
  benchmark::DoNotOptimize(accepted);
  state.SetItemsProcessed(state.iterations());
}

void BM_CheckText_LowerNames(benchmark::State& state) {
  const WordFilter filter(GeneratedWords(static_cast<std::size_t>(state.range(0))));
  RunChecks(state, filter, NameKind::kLower, CheckText);
}
BENCHMARK(BM_CheckText_LowerNames)->Arg(0)->Arg(100)->Arg(10000);

void BM_CheckText_MixedNames(benchmark::State& state) {
  const WordFilter filter(GeneratedWords(static_cast<std::size_t>(state.range(0))));
  RunChecks(state, filter, NameKind::kMixed, CheckText);
}
BENCHMARK(BM_CheckText_MixedNames)->Arg(0)->Arg(100)->Arg(10000);

void BM_CheckText_ShippedSheet(benchmark::State& state) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "assets" / "FilteringSheet.csv";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().empty()) {
    state.SkipWithError("assets/FilteringSheet.csv not found");
    return;
  }
  RunChecks(state, WordFilter::FromSheet(text.str()), NameKind::kMixed, CheckText);
}
BENCHMARK(BM_CheckText_ShippedSheet);

// The reference: the same check with its character rules made the long
// way, every unit compared with each refused range and unit in turn (as the
// check did before its tables), the word filter the same.
bool InvisibleTheLongWay(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x0600, 0x0605},
      {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2},
      {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E},
      {0x2060, 0x206F}, {0x2800, 0x2800}, {0x3164, 0x3164}, {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF},
  };
  for (const auto& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}
bool SpecialTheLongWay(char16_t c) {
  switch (c) {
    case u'!': case u'"': case u'#': case u'$': case u'%': case u'&': case u'\'':
    case u'(': case u')': case u'*': case u'+': case u'/': case u':': case u';':
    case u'<': case u'=': case u'>': case u'?': case u'@': case u'\\': case u'^':
    case u'`': case u'|': case u'~':
    case 0x2014: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2026:
    case 0x3001: case 0x3002: case 0x3008: case 0x3009: case 0x300A: case 0x300B:
    case 0x300C: case 0x300D: case 0x3010: case 0x3011:
    case 0xFF01: case 0xFF08: case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B:
    case 0xFF1F: case 0xFFE5:
      return true;
    default:
      return false;
  }
}
bool CheckTheLongWay(std::u16string_view value, int maxLength, const WordFilter& filter) {
  if (value.size() < 3 || value.size() > static_cast<std::size_t>(maxLength)) return false;
  if (chroma::text::IsUnicodeWhiteSpace(value.front()) || chroma::text::IsUnicodeWhiteSpace(value.back())) return false;
  for (char16_t c : value)
    if (SpecialTheLongWay(c)) return false;
  for (char16_t c : value)
    if ((c >= 0xD83C && c <= 0xDFFF) || (c >= 0x1F30 && c <= 0x1F5F)) return false;
  for (char16_t c : value)
    if (InvisibleTheLongWay(c)) return false;
  return !filter.Contains(value);
}

void BM_CheckTextTheLongWay_MixedNames(benchmark::State& state) {
  const WordFilter filter(GeneratedWords(static_cast<std::size_t>(state.range(0))));
  RunChecks(state, filter, NameKind::kMixed, CheckTheLongWay);
}
BENCHMARK(BM_CheckTextTheLongWay_MixedNames)->Arg(0)->Arg(100)->Arg(10000);

void BM_BuildFilter_GeneratedWords(benchmark::State& state) {
  const auto words = GeneratedWords(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    WordFilter filter(words);
    benchmark::DoNotOptimize(filter);
  }
}
BENCHMARK(BM_BuildFilter_GeneratedWords)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
