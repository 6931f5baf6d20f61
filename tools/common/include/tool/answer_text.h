// An expected answer as the companion programs write it.
#pragma once

#include "engine/sheet_state.h"

#include <array>
#include <cstdint>
#include <string>

namespace tool {

// The expected answer as a child writes it (UTF-8): "16", "3 …… 1" (quotient and remainder) or
// "193/152" (numerator and denominator).
std::string AnswerText(engine::AnswerForm form, const std::array<std::int32_t, 2>& cells);

} // namespace tool
