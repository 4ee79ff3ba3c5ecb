#pragma once
// PostgreSQL's EXPLAIN (FORMAT JSON) text → MySQL's EXPLAIN JSON shape (free of libpq, so it can be
// fuzzed on its own).
#include "common/json.h"

#include <string>

namespace zorva::postgres {

// Throws QueryFailed for text that is not a plan (bad JSON, nested past the JSON depth limit, no plan tree).
Json mysql_plan_from_postgres(const std::string& explain_json);

}  // namespace zorva::postgres
