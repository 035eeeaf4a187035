#pragma once
// The system's own words for the last failure of a network port on this
// thread ("Connection refused", "Connection reset by peer"): a D2XX status
// cannot carry them, so the layer the user sees asks for them afterwards.
#include <string>

namespace korvel::device {

void SetSystemReason(std::string reason);
// The reason, emptied by the call; empty when nothing failed that way.
std::string TakeSystemReason();

}  // namespace korvel::device
