/*
 * Appends events as JSON lines to a file that is opened on demand and kept open between events.
 * Record formats an event through FormatLine, writes and flushes it, then rotates the file once
 * its size reaches the limit. A null file_ means closed, so after a failed write or a rotation the
 * next event opens the file again.
 */
#include "game/platform/JsonLinesAnalytics.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "game/platform/Log.h"

namespace chroma {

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
  // Starting from an object makes an event without parameters write {} instead of null; a repeated
  // name keeps its last value.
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
    // Appending keeps earlier lines, so the count starts from the bytes already there.
    size_ = std::filesystem::file_size(path_, ec);
    if (ec) size_ = 0;
  }
  std::string text = FormatLine(name, parameters, ReadClock(clock_));
  text.push_back('\n');
  // Buffered output can fail as late as the flush, so both results count.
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
  // Checked after the write, so a line is never split across files: with a limit of 100, 90 bytes
  // plus a line of 20 makes 110 and rotates.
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

}  // namespace chroma
