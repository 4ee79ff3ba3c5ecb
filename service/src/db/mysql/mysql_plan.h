#pragma once
// MariaDB's EXPLAIN FORMAT=JSON text brought to MySQL's EXPLAIN JSON shape (key_len, cost_info,
// nested_loop), which the page's plan view reads. Kept apart from the driver: the text is the server's.
#include "common/json.h"

#include <string>

namespace zorva::mysql {

// The plan of the server's text; throws QueryFailed when the text is not a plan.
Json plan_from_server(const std::string& explain_json);

}  // namespace zorva::mysql
