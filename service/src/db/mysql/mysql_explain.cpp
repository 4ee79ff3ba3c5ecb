// EXPLAIN on MariaDB/MySQL: the server's JSON plan brought to MySQL's EXPLAIN JSON shape.
#include "db/mysql/mysql_session.h"

#include "db/value.h"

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

Json MysqlSession::explain(const std::string&, const std::string& statement) {
  auto rows = execute("EXPLAIN FORMAT=JSON " + statement).rows;
  if (rows.empty()) throw QueryFailed("The server returned no plan");
  Json plan = parse_json_text(rows.front().begin().value().get<std::string>());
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
