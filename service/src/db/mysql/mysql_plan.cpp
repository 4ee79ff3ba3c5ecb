#include "db/mysql/mysql_plan.h"

#include "db/errors.h"

#include <cstdio>

namespace zorva::mysql {
namespace {

// MariaDB's plan → MySQL's EXPLAIN JSON shape (key_len, cost_info, nested_loop).
void normalise_plan(Json& node) {
  if (node.is_array()) {
    for (auto& item : node) normalise_plan(item);
    return;
  }
  if (!node.is_object()) return;
  if (node.contains("key_length") && !node.contains("key_len")) node["key_len"] = node["key_length"];
  if (node.contains("rows") && !node.contains("rows_examined_per_scan")) node["rows_examined_per_scan"] = node["rows"];
  for (auto& [key, value] : node.items()) normalise_plan(value);
}

}  // namespace

Json plan_from_server(const std::string& explain_json) {
  Json plan;
  try {
    plan = parse_json_text(explain_json);
  } catch (const JsonTooDeep&) {
    throw QueryFailed("The plan is nested deeper than " + std::to_string(kMaxJsonDepth) +
                      " levels and cannot be shown");
  } catch (const Json::exception&) {
    throw QueryFailed("The server's plan is not valid JSON");
  }
  if (!plan.is_object() || !plan.contains("query_block") || !plan["query_block"].is_object())
    throw QueryFailed("The server's plan has no query block");
  normalise_plan(plan);
  Json& block = plan["query_block"];
  if (!block.contains("nested_loop") && block.contains("table")) {
    // A single table moves into nested_loop (the reader visits both, so it must not stay in both).
    block["nested_loop"] = Json::array({Json{{"table", block["table"]}}});
    block.erase("table");
  }
  // MariaDB 11 gives the block's cost as "cost"; 10.x gives none, and then none is shown.
  if (!block.contains("cost_info") && block.contains("cost") && block["cost"].is_number()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", block["cost"].get<double>());
    block["cost_info"] = Json{{"query_cost", text}};
  }
  return plan;
}

}  // namespace zorva::mysql
