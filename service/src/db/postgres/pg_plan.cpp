// The JSON plan PostgreSQL's EXPLAIN (FORMAT JSON) returns, read into the table steps of MySQL's EXPLAIN
// JSON (the shape the query tab draws). The text comes from the server: it is read behind the depth
// limit of every JSON text, and any shape it may have ends in a plan or a clear error.
#include "db/postgres/pg_plan.h"

#include "db/errors.h"

#include <cstdio>

namespace zorva::postgres {
namespace {

// The name the plan view gives a join node of the tree ("Hash Join", "Merge Join", "Nested Loop Join"),
// or "" for a node that joins nothing.
std::string join_name(const std::string& type) {
  if (type == "Hash Join" || type == "Merge Join") return type;
  if (type == "Nested Loop") return "Nested Loop Join";
  return "";
}

// PostgreSQL's plan tree → the steps of MySQL's EXPLAIN JSON, in the tree's order: each table a
// `table` step; each join a step of its own holding its sides in `nested_loop`, with the join's kind in
// `join_type`; the nodes between (Hash, Sort, Aggregate, …) add nothing of their own.
void plan_steps(const Json& node, Json& steps) {
  if (!node.is_object()) return;
  const std::string type = node.value("Node Type", "");
  if (const std::string join = join_name(type); !join.empty()) {
    Json sides = Json::array();
    if (node.contains("Plans"))
      for (const auto& child : node["Plans"]) plan_steps(child, sides);
    steps.push_back(Json{{"join_type", join}, {"nested_loop", sides}});
    return;
  }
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

Json mysql_plan_from_postgres(const std::string& explain_json) {
  Json raw;
  try {
    raw = parse_json_text(explain_json);
  } catch (const JsonTooDeep&) {
    throw QueryFailed("The plan is nested deeper than " + std::to_string(kMaxJsonDepth) +
                      " levels and cannot be shown");
  } catch (const Json::exception&) {
    throw QueryFailed("The server's plan is not valid JSON");
  }
  if (!raw.is_array() || raw.empty() || !raw[0].is_object() || !raw[0].contains("Plan"))
    throw QueryFailed("The server's plan has no plan tree");
  const Json& top = raw.at(0).at("Plan");
  Json steps = Json::array();
  char cost[32];
  try {
    plan_steps(top, steps);
    std::snprintf(cost, sizeof cost, "%.2f", top.is_object() ? top.value("Total Cost", 0.0) : 0.0);
  } catch (const Json::type_error&) {
    throw QueryFailed("The server's plan has a field of an unexpected type");
  }
  Json block = {{"select_id", 1}, {"cost_info", {{"query_cost", cost}, {"read_cost", cost}, {"eval_cost", "0.00"}}}};
  // A plan that is one join: its sides are the block's own steps.
  if (steps.size() == 1 && steps[0].contains("join_type")) {
    block["join_type"] = steps[0]["join_type"];
    block["nested_loop"] = steps[0]["nested_loop"];
  } else {
    block["nested_loop"] = steps;
  }
  return Json{{"query_block", block}, {"postgres_plan", raw}};
}

}  // namespace zorva::postgres
