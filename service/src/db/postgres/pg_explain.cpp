// EXPLAIN on PostgreSQL: the server's JSON plan tree read into the table steps of MySQL's EXPLAIN JSON.
#include "db/postgres/pg_session.h"

#include "common/json.h"
#include "db/dialect.h"

#include <cstdio>

namespace zorva::postgres {
namespace {

// PostgreSQL's plan tree → the table steps of MySQL's EXPLAIN JSON, in the tree's order.
void plan_steps(const Json& node, Json& steps) {
  if (!node.is_object()) return;
  const std::string type = node.value("Node Type", "");
  if (node.contains("Relation Name")) {
    std::string access = "ALL", key;
    const std::string condition = node.value("Index Cond", "");
    if (type == "Index Scan" || type == "Index Only Scan") {
      key = node.value("Index Name", "");
      const bool equality_only = !condition.empty() && condition.find_first_of("<>~") == std::string::npos;
      access = condition.empty() ? "index" : equality_only ? "ref" : "range";
    } else if (type == "Bitmap Heap Scan") {
      access = "range";
      if (node.contains("Plans"))
        for (const auto& child : node["Plans"])
          if (child.contains("Index Name")) key = child["Index Name"].get<std::string>();
    } else if (type == "Tid Scan") {
      access = "const";
    }
    const Json rows = node.contains("Plan Rows") ? node["Plan Rows"] : Json(0);
    char cost[32];
    std::snprintf(cost, sizeof cost, "%.2f", node.value("Total Cost", 0.0));
    Json entry = Json{{"table_name", node.value("Alias", node["Relation Name"].get<std::string>())},
                      {"access_type", access},
                      {"rows_examined_per_scan", rows},
                      {"rows", rows},
                      {"filtered", "100.00"},
                      {"cost_info", {{"read_cost", cost}, {"prefix_cost", cost}}},
                      {"detail", type}};
    if (!key.empty()) {
      entry["key"] = key;
      entry["possible_keys"] = Json::array({key});
    }
    if (!condition.empty())
      entry["attached_condition"] = condition;
    else if (node.contains("Filter"))
      entry["attached_condition"] = node["Filter"];
    steps.push_back(Json{{"table", entry}});
  }
  if (node.contains("Plans"))
    for (const auto& child : node["Plans"]) plan_steps(child, steps);
}

}  // namespace

Json PgSession::explain(const std::string&, const std::string& statement) {
  Result r = run_simple("EXPLAIN (FORMAT JSON) " + explained_statement(statement, postgres_dialect()));
  if (r.rows() == 0) throw QueryFailed("The server returned no plan");
  Json raw;
  try {
    raw = parse_json_text(r.text(0, 0));
  } catch (const JsonTooDeep&) {
    throw QueryFailed("The plan is nested deeper than " + std::to_string(kMaxJsonDepth) +
                      " levels and cannot be shown");
  } catch (const Json::parse_error&) {
    throw QueryFailed("The server's plan is not valid JSON");
  }
  if (!raw.is_array() || raw.empty() || !raw[0].is_object() || !raw[0].contains("Plan"))
    throw QueryFailed("The server's plan has no plan tree");
  const Json& top = raw.at(0).at("Plan");
  Json steps = Json::array();
  plan_steps(top, steps);
  char cost[32];
  std::snprintf(cost, sizeof cost, "%.2f", top.value("Total Cost", 0.0));
  return Json{{"query_block",
               {{"select_id", 1},
                {"cost_info", {{"query_cost", cost}, {"read_cost", cost}, {"eval_cost", "0.00"}}},
                {"nested_loop", steps}}},
              {"postgres_plan", raw}};
}

}  // namespace zorva::postgres
