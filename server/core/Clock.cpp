/*
 * Reads the system clock and cuts it to DateTime's whole milliseconds.
 */
#include "server/core/Clock.h"

namespace chroma::server {

DateTime SystemClock::Now() const {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

}  // namespace chroma::server
