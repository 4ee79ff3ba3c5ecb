#pragma once
#include <nlohmann/json.hpp>

namespace zorva {
// Ordered, so records reach the page with their fields in declared order.
using Json = nlohmann::ordered_json;
}  // namespace zorva
