#pragma once
// Whether the configured model server lists the configured model.

#include "core/outcome.h"
#include "domain/records/ai_config.h"

namespace ai {

inline constexpr int health_seconds = 5;

// True when the server's model list names `model` exactly; false on any
// failure to reach the server or to understand its answer. Only settings
// that break their rules, and a client that cannot be built, are messages.
core::Outcome<bool> health(const AiConfig& config);

}  // namespace ai
