#include "server/core/RunReplay.h"

namespace chroma::server {

Result<ReplayedRun> ReplayWithRunCore(const RunSetup&, const std::vector<uint8_t>&) {
  return MakeError(ErrorCode::RunRecordInvalid, "this server was built without the run core");
}

}  // namespace chroma::server
