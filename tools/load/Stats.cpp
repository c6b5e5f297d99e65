/*
 * Collects the results of calls, per call name and in overall totals, and prints them as a
 * progress line and a final table. The first record under a name creates its row. Latencies are
 * kept as raw samples and sorted only in PrintSummary, so recording stays cheap while memory grows
 * with the number of replies. Calls per second is based on answered calls alone: tries answered
 * 503 and calls left unanswered have their own counters.
 */
#include "Stats.h"

#include <algorithm>
#include <cstdio>

namespace chroma::load {

void Stats::Answered(const std::string& call, std::chrono::microseconds latency, int status) {
  auto& c = calls_by_name_[call];
  ++c.count;
  ++c.statuses[status];
  // Held as 32-bit microseconds to keep the samples small; a latency above about 71 minutes is
  // stored as the largest value rather than wrapping to a small one.
  c.micros.push_back(static_cast<uint32_t>(std::min<int64_t>(latency.count(), UINT32_MAX)));
  ++calls_;
  if (status >= 500) ++serverErrors_;
}

// Adds a 503 and a latency sample but leaves count alone, so a row's percentiles and statuses can
// cover more replies than its count shows.
void Stats::Unavailable(const std::string& call, std::chrono::microseconds latency) {
  auto& c = calls_by_name_[call];
  ++c.statuses[503];
  c.micros.push_back(static_cast<uint32_t>(std::min<int64_t>(latency.count(), UINT32_MAX)));
  ++retries_;
  ++unavailable_;
}

void Stats::Unanswered(const std::string& call) {
  ++calls_by_name_[call].unanswered;
  ++unanswered_;
}

void Stats::Mismatch(const std::string& what) {
  ++mismatches_;
  // The total goes on counting, but only the first 20 texts are kept for the summary.
  if (firstMismatches_.size() < 20) firstMismatches_.push_back(what);
}

std::string Stats::ProgressLine(double seconds, int playersActive) const {
  char line[200];
  std::snprintf(line, sizeof line,
                "[%6.0fs] players %d  calls %llu (%.0f/s)  retries %llu  5xx %llu  unanswered %llu  mismatches %llu",
                seconds, playersActive, static_cast<unsigned long long>(calls_),
                seconds > 0 ? static_cast<double>(calls_) / seconds : 0.0, static_cast<unsigned long long>(retries_),
                static_cast<unsigned long long>(serverErrors_), static_cast<unsigned long long>(unanswered_),
                static_cast<unsigned long long>(mismatches_));
  return line;
}

void Stats::PrintSummary(std::ostream& out, double seconds) const {
  char line[256];
  std::snprintf(line, sizeof line, "%-22s %9s %8s %8s %8s %8s %8s  %s\n", "call", "count", "p50 ms", "p90 ms",
                "p99 ms", "max ms", "no-reply", "statuses");
  out << line;
  for (const auto& entry : calls_by_name_) {
    // A copy, sorted here; named rather than bound, as clang 14 cannot capture a binding.
    const std::string& name = entry.first;
    auto c = entry.second;
    std::sort(c.micros.begin(), c.micros.end());
    // Takes the sample at the rounded-down rank, without interpolation: with 5 samples, p90 gives
    // 0.9 * 4 = 3.6, so index 3, the fourth smallest, and 1.0 gives the maximum. The empty check
    // keeps size() - 1 from wrapping for a call that only went unanswered.
    auto pct = [&](double p) {
      if (c.micros.empty()) return 0.0;
      auto i = static_cast<size_t>(p * static_cast<double>(c.micros.size() - 1));
      return c.micros[i] / 1000.0;
    };
    std::string statuses;
    for (auto [s, n] : c.statuses) statuses += std::to_string(s) + ":" + std::to_string(n) + " ";
    std::snprintf(line, sizeof line, "%-22s %9llu %8.2f %8.2f %8.2f %8.2f %8llu  %s\n", name.c_str(),
                  static_cast<unsigned long long>(c.count), pct(0.5), pct(0.9), pct(0.99), pct(1.0),
                  static_cast<unsigned long long>(c.unanswered), statuses.c_str());
    out << line;
  }
  std::snprintf(line, sizeof line,
                "total: %llu calls in %.1f s = %.1f calls/s; acknowledged changes %llu; retries %llu, server errors (5xx) %llu, unanswered %llu, "
                "reply mismatches %llu\n",
                static_cast<unsigned long long>(calls_), seconds, seconds > 0 ? static_cast<double>(calls_) / seconds : 0.0,
                static_cast<unsigned long long>(acknowledged_), static_cast<unsigned long long>(retries_), static_cast<unsigned long long>(serverErrors_),
                static_cast<unsigned long long>(unanswered_), static_cast<unsigned long long>(mismatches_));
  out << line;
  std::snprintf(line, sizeof line, "unavailable (503 with Retry-After, sent again) %llu; longest try %.0f ms\n",
                static_cast<unsigned long long>(unavailable_), longestTry_.count() / 1000.0);
  out << line;
  for (const auto& m : firstMismatches_) out << "  mismatch: " << m << "\n";
}

}  // namespace chroma::load
