#include "game/platform/Analytics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "game/platform/Log.h"

namespace chroma {

namespace {
std::chrono::system_clock::time_point Now(const AnalyticsClock& clock) {
  return clock ? clock() : std::chrono::system_clock::now();
}
}  // namespace

std::string FormatIsoUtc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto millis = floor<milliseconds>(time);
  auto days = floor<std::chrono::days>(millis);
  year_month_day ymd{days};
  hh_mm_ss hms{millis - days};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
  return buffer;
}

// ---- MemoryAnalytics --------------------------------------------------------

MemoryAnalytics::MemoryAnalytics(size_t capacity, AnalyticsClock clock)
    : capacity_(capacity), clock_(std::move(clock)) {}

void MemoryAnalytics::Record(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  events_.push_back(AnalyticsEvent{std::string(name), {parameters.begin(), parameters.end()}, Now(clock_)});
  if (capacity_ != 0 && events_.size() > capacity_) events_.pop_front();
}

std::vector<std::string> MemoryAnalytics::Names() const {
  std::vector<std::string> names;
  names.reserve(events_.size());
  for (const auto& e : events_) names.push_back(e.name);
  return names;
}

size_t MemoryAnalytics::Count(std::string_view name) const {
  return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.name == name; }));
}

// ---- JsonLinesAnalytics -----------------------------------------------------

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file, AnalyticsClock clock, uintmax_t maxBytes)
    : path_(std::move(file)), clock_(std::move(clock)), maxBytes_(maxBytes) {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  if (file_) std::fclose(file_);
}

std::string JsonLinesAnalytics::FormatLine(std::string_view name, std::span<const AnalyticsParameter> parameters,
                                           std::chrono::system_clock::time_point time) {
  nlohmann::ordered_json line;
  line["time"] = FormatIsoUtc(time);
  line["event"] = std::string(name);
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& p : parameters) {
    std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
  }
  line["params"] = std::move(params);
  // Invalid UTF-8 in a name or text becomes U+FFFD rather than an exception;
  // non-finite doubles are written as null by the library.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void JsonLinesAnalytics::Record(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  if (!file_) {
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) {
      if (!reportedFailure_) {
        reportedFailure_ = true;
        Debug::LogWarning("analytics: cannot open " + path_.string() + ": " + std::strerror(errno) +
                          "; events are dropped");
      }
      return;
    }
    size_ = std::filesystem::file_size(path_, ec);
    if (ec) size_ = 0;
  }
  std::string text = FormatLine(name, parameters, Now(clock_));
  text.push_back('\n');
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    if (!reportedFailure_) {
      reportedFailure_ = true;
      Debug::LogWarning("analytics: cannot write " + path_.string() + ": " + std::strerror(errno) +
                        "; events are dropped");
    }
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  size_ += text.size();
  if (size_ >= maxBytes_) {
    std::fclose(file_);
    file_ = nullptr;
    std::filesystem::path old = path_;
    old += ".1";
    std::error_code ec;
    std::filesystem::rename(path_, old, ec);
    if (ec) Debug::LogWarning("analytics: cannot rotate " + path_.string() + ": " + ec.message());
  }
}

// ---- CompositeAnalytics -----------------------------------------------------

void CompositeAnalytics::Add(IAnalyticsService* sink) {
  if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void CompositeAnalytics::Remove(IAnalyticsService* sink) { std::erase(sinks_, sink); }

void CompositeAnalytics::Record(std::string_view name, std::span<const AnalyticsParameter> parameters) {
  for (IAnalyticsService* sink : sinks_) sink->LogEvent(name, parameters);
}

// ---- Analytics front --------------------------------------------------------

namespace {
IAnalyticsService*& ServiceSlot() {
  static IAnalyticsService* service = nullptr;
  return service;
}
}  // namespace

void Analytics::Set(IAnalyticsService* service) { ServiceSlot() = service; }

IAnalyticsService& Analytics::Get() {
  if (ServiceSlot()) return *ServiceSlot();
  static MemoryAnalytics fallback(1000);
  return fallback;
}

}  // namespace chroma
