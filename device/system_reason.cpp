#include "system_reason.h"

#include <utility>

namespace korvel::device {
namespace {

// Per thread: boards programmed side by side each keep their own.
thread_local std::string gReason;

}  // namespace

void SetSystemReason(std::string reason) { gReason = std::move(reason); }

std::string TakeSystemReason() { return std::exchange(gReason, std::string()); }

}  // namespace korvel::device
