// POST /query and POST /profiler/explain.
#include "api/errors.h"
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "db/engine_registry.h"
#include "db/value.h"
#include "sql/lexer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace zorva {
namespace {

std::string seconds_text(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fs", ms / 1000.0);
  return text;
}

std::string local_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

double round_ms(double ms) { return static_cast<double>(static_cast<long long>(ms * 1000.0 + 0.5)) / 1000.0; }

// `[{"name":…,"columnType":…,"type":…[,"schema":…,"table":…]},…]`, written as text.
std::string fields_text(const std::vector<Field>& fields) {
  std::string out = "[";
  for (const auto& f : fields) {
    if (out.size() > 1) out += ',';
    out += "{\"name\":";
    json_text::append_string(out, f.name);
    out += ",\"columnType\":";
    json_text::append_string(out, f.column_type);
    out += ",\"type\":";
    json_text::append_string(out, f.declared_type);
    if (!f.origin_table.empty()) {
      out += ",\"schema\":";
      json_text::append_string(out, f.origin_schema);
      out += ",\"table\":";
      json_text::append_string(out, f.origin_table);
    }
    out += '}';
  }
  out += ']';
  return out;
}

std::string string_text(std::string_view text) {
  std::string out;
  json_text::append_string(out, text);
  return out;
}

std::string number_text(double value) {
  std::string out;
  json_text::append_double(out, value);
  return out;
}

// One result set of a script, its rows as JSON text in pieces (serialised once, sent as they lie).
struct ResultSet {
  std::string type;
  std::vector<std::shared_ptr<const std::string>> rows;
  bool truncated = false;
  std::string fields;  // JSON text
  std::int64_t affected = 0;
  std::int64_t total = 0;
  double ms = 0;
};

// What running a script gave: its result sets, and where it stopped.
struct ScriptRun {
  std::vector<std::string> statements;
  std::vector<ResultSet> sets;
  // The summary (its times and one report per statement) is written for a script of several
  // statements only, so nothing of it is made for one statement.
  bool summarised = false;
  Json reports = Json::array();
  std::string start_time;
  std::string error;
  size_t failed_at = 0;  // statements.size() when every statement ran
  std::int64_t affected_total = 0;
  std::optional<std::int64_t> matched;  // a one-row write that changed another number of rows
  int succeeded = 0;
  double elapsed = 0;
  // Run in a query tab's own session: whether a transaction is open on it now, and whether the session
  // was lost during the run (the tab's next run opens a new one).
  bool tab_session = false;
  bool in_transaction = false;
  bool session_ended = false;
  bool ok() const { return failed_at == statements.size(); }
};

// A one-row write that changed no row or several: undone, with the number it changed.
struct RowCountMismatch : QueryFailed {
  RowCountMismatch(const std::string& message, std::int64_t rows) : QueryFailed(message), matched(rows) {}
  std::int64_t matched;
};

// The workspace's edit or delete of one row, found by its key, is kept only when it changed exactly that
// row: a key that matches no row any more, or several (a key that is not unique, a partitioned table),
// undoes it.
void check_one_row(const StatementResult& result, const std::string& keyword) {
  const std::int64_t rows = result.affected_rows;
  if (rows == 1) return;
  const std::string done = keyword == "DELETE" ? "deleted" : "updated";
  if (rows == 0)
    throw RowCountMismatch("No row was " + done +
                               ": no row of the table matches this row's key any more (it may have been changed "
                               "or deleted meanwhile).",
                           rows);
  throw RowCountMismatch("Nothing was " + done + ": this row's key matches " + std::to_string(rows) +
                             " rows, and a change of one row must change exactly one. The change was undone.",
                         rows);
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return round_ms(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
}

ResultSet result_set(StatementResult& r, std::string keyword, double ms) {
  ResultSet set;
  set.type = r.has_rows ? "SELECT" : (keyword.empty() ? "OTHER" : std::move(keyword));
  set.total = r.rows_are_text ? r.row_count : static_cast<std::int64_t>(r.rows.size());
  if (r.rows_are_text) {
    for (auto& piece : r.rows_text) set.rows.push_back(std::make_shared<const std::string>(std::move(piece)));
  } else {
    set.rows.push_back(std::make_shared<const std::string>(dump_json(r.rows)));
  }
  set.truncated = r.truncated;
  set.fields = fields_text(r.fields);
  set.affected = r.affected_rows;
  set.ms = ms;
  return set;
}

// Runs the statements one by one up to the first failure, each reported (in a summary) and audited.
// With `one_row`, the one statement is a write that must change exactly one row (check_one_row).
ScriptRun run_script(ServiceContext& context, SessionLease& lease, const Json& profile, const std::string& database,
                     std::vector<std::string> statements, bool one_row) {
  ScriptRun run;
  run.statements = std::move(statements);
  const auto& list = run.statements;
  run.failed_at = list.size();
  run.summarised = list.size() > 1;
  if (run.summarised) run.start_time = local_time_text();
  run.sets.reserve(list.size());
  const auto started = std::chrono::steady_clock::now();
  auto report = [&](const std::string& statement, const std::string& message, double ms, bool success) {
    if (run.summarised)
      run.reports.push_back(Json{{"query", statement},
                                 {"message", message},
                                 {"queryTime", seconds_text(ms)},
                                 {"durationMs", ms},
                                 {"success", success}});
  };
  const sql::Dialect dialect = dialect_of(*lease).lexical();
  for (size_t i = 0; i < list.size(); ++i) {
    // One pass of the lexer gives the result's kind and the audit record's words.
    sql::StatementHead head = sql::statement_head(list[i], dialect, kAuditedStatementWords);
    const auto t0 = std::chrono::steady_clock::now();
    try {
      const std::string keyword = head.keyword;
      StatementResult r = one_row
                              ? lease->execute_checked(
                                    list[i], true, [&](const StatementResult& done) { check_one_row(done, keyword); })
                              : lease->execute(list[i], true);
      ResultSet set = result_set(r, std::move(head.keyword), ms_since(t0));
      run.affected_total += r.affected_rows;
      const std::string message = !r.has_rows ? std::to_string(r.affected_rows) + " row(s) affected"
                                  : set.truncated
                                      ? std::to_string(set.total) + " row(s) returned (cut at the result limit)"
                                      : std::to_string(set.total) + " row(s) returned";
      report(list[i], message, set.ms, true);
      audit_statement(context, profile, database, list[i], head.words, dialect, true, set.ms, message, i);
      run.sets.push_back(std::move(set));
      ++run.succeeded;
    } catch (const std::exception& e) {
      rethrow_if_request_failure();
      if (const auto* mismatch = dynamic_cast<const RowCountMismatch*>(&e)) run.matched = mismatch->matched;
      const double ms = ms_since(t0);
      run.error = e.what();
      run.failed_at = i;
      report(list[i], run.error, ms, false);
      audit_statement(context, profile, database, list[i], head.words, dialect, false, ms, run.error, i);
      break;
    }
  }
  // What did not run after a failure is listed, so the summary shows where the script stopped.
  for (size_t i = run.failed_at + 1; i < list.size(); ++i)
    run.reports.push_back(Json{{"query", list[i]},
                               {"message", "Not run: statement " + std::to_string(run.failed_at + 1) + " failed"},
                               {"queryTime", "0.000s"},
                               {"durationMs", 0},
                               {"success", false}});
  run.elapsed = ms_since(started);
  return run;
}

// The reply, written as text in pieces: each row array is serialised once and its pieces are handed to
// the socket as they lie. Rows travel once: one statement's at the top level (with `results` empty), a
// script's in `results`, one set each, while the top level describes the first set with rows (its type,
// fields and counts) without repeating them. Readers take `results` when it is non-empty, else `rows`.
JsonReply script_reply(const ScriptRun& run) {
  const auto& statements = run.statements;
  std::vector<std::shared_ptr<const std::string>> pieces;
  std::string out = "{";
  auto flush = [&] {
    if (!out.empty()) pieces.push_back(std::make_shared<const std::string>(std::move(out)));
    out = std::string();
  };
  auto rows = [&](const ResultSet* set) {
    if (!set) {
      out += "[]";
      return;
    }
    flush();
    pieces.insert(pieces.end(), set->rows.begin(), set->rows.end());
  };
  bool first = true;
  auto key = [&](const char* name) {
    if (!first) out += ',';
    first = false;
    json_text::append_string(out, name);
    out += ':';
  };
  auto member = [&](const char* name, const std::string& text) {
    key(name);
    out += text;
  };
  member("success", run.ok() ? "true" : "false");
  if (!run.ok()) {
    member("error", string_text(statements.size() > 1 ? "Statement " + std::to_string(run.failed_at + 1) + " of " +
                                                            std::to_string(statements.size()) + " failed: " + run.error
                                                      : run.error));
  }
  // Top level mirrors the first set with rows, else the first result.
  const ResultSet* top = nullptr;
  for (const auto& set : run.sets)
    if (set.type == "SELECT") {
      top = &set;
      break;
    }
  if (!top && !run.sets.empty()) top = &run.sets.front();
  member("type", string_text(top ? top->type : "ERROR"));
  // The fields stand before the rows: the page draws the first rows while the rest are still arriving,
  // and needs the columns and their types for that.
  member("fields", top ? top->fields : "[]");
  if (!run.summarised) {
    key("rows");
    rows(top);
  }
  member("totalRows", std::to_string(top ? top->total : 0));
  if (top && top->truncated) member("truncated", "true");
  member("affectedRows", std::to_string(run.affected_total));
  if (run.matched) member("matchedRows", std::to_string(*run.matched));
  member("duration", number_text(run.elapsed));
  key("results");
  out += '[';
  for (size_t i = 0; run.summarised && i < run.sets.size(); ++i) {
    const ResultSet& set = run.sets[i];
    if (i > 0) out += ',';
    out += "{\"type\":" + string_text(set.type) + ",\"rows\":";
    rows(&set);
    out += ",\"fields\":" + set.fields + ",\"affectedRows\":" + std::to_string(set.affected) +
           ",\"totalRows\":" + std::to_string(set.total) + (set.truncated ? ",\"truncated\":true" : "") +
           ",\"duration\":" + number_text(set.ms) + "}";
  }
  out += ']';
  if (run.tab_session) {
    member("inTransaction", run.in_transaction ? "true" : "false");
    if (run.session_ended) member("sessionEnded", "true");
  }
  if (run.summarised) {
    member("summary",
           dump_json(Json{{"processedQuery", static_cast<int>(std::min(run.failed_at + 1, statements.size()))},
                          {"startTime", run.start_time},
                          {"success", run.succeeded},
                          {"endTime", local_time_text()},
                          {"error", run.ok() ? 0 : 1},
                          {"elapsedTime", seconds_text(run.elapsed)},
                          {"statements", run.reports}}));
  }
  out += '}';
  flush();
  JsonReply reply;
  reply.status = run.ok() ? 200 : 500;
  reply.pieces = std::move(pieces);
  return reply;
}

// A query tab's session id: random text of the page's own making, kept to a safe alphabet and length.
std::string tab_session_id(const Json& body) {
  if (!body.contains("sessionId") || body["sessionId"].is_null()) return "";
  const Json& value = body["sessionId"];
  const std::string id = value.is_string() ? value.get<std::string>() : std::string();
  const bool fits = id.size() >= 8 && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
                      return std::isalnum(c) || c == '-' || c == '_';
                    });
  if (!fits) throw bad_request("Field 'sessionId' must be 8 to 128 letters, digits, '-' or '_'");
  return id;
}

}  // namespace

void register_query_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/query", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(profile_field(body));
        const std::string database = text_field(body, "database");
        const std::string script = text_field(body, "sql");
        if (!body.contains("sql")) throw bad_request("Field 'sql' is required");
        // A query tab names its own session, which keeps a transaction and settings between
        // runs; every other caller runs on a pooled session that is reset after the call.
        const std::string tab = tab_session_id(body);
        // A script that never ran: one FAILED record for it, in the front end's own form.
        auto audit_unrun = [&](const std::exception& e) {
          audit_statement(context, profile, database, script, front_end_engine().dialect->lexical(), false, 0,
                          e.what());
        };
        std::optional<SessionLease> lease;
        try {
          lease.emplace(tab.empty() ? context.sessions->acquire(profile, database)
                                    : context.sessions->acquire_tab(tab, profile, database));
        } catch (const TabSessionEnded& e) {
          audit_unrun(e);
          return JsonReply{
              500, Json{{"success", false}, {"error", e.what()}, {"inTransaction", false}, {"sessionEnded", true}}};
        } catch (const std::exception& e) {
          audit_unrun(e);
          throw;
        }
        auto statements = (*lease)->split(script);
        if (statements.empty()) throw bad_request("There is no SQL statement to run");
        // The workspace's edit or delete of one row asks for it to change exactly that row.
        const bool one_row = bool_field(body, "oneRow");
        if (one_row) {
          const std::string keyword = sql::first_keyword(statements.front(), dialect_of(**lease).lexical());
          if (statements.size() != 1 || (keyword != "UPDATE" && keyword != "DELETE"))
            throw bad_request("A one-row write is one UPDATE or DELETE statement");
        }
        (*lease)->text_limit = {context.config.query_row_limit, context.config.query_byte_limit};
        // The workspace's own statements carry its meaning of the MySQL forms that also read as the engine's
        // own; anything else is the user's SQL (db/dialect.h: SqlSource). Set on every run: a query tab's
        // session is kept between runs.
        (*lease)->sql_source = bool_field(body, "workspaceSql") ? SqlSource::Workspace : SqlSource::User;
        ScriptRun run = run_script(context, *lease, profile, database, std::move(statements), one_row);
        if (!tab.empty()) {
          run.tab_session = true;
          if (!run.ok() && !(*lease)->usable()) {
            // The link broke under the statement: the session and what it held are gone.
            lease->discard();
            run.session_ended = true;
            run.error +=
                " (the server ended this query tab's session; its open transaction, session "
                "settings and temporary tables are gone, and the next run opens a new session)";
          } else {
            run.in_transaction = (*lease)->in_transaction();
          }
        }
        return script_reply(run);
      });

  router.add_json("POST", "/query/session/close", BodyRule::Required,
                  [&context](const Json& body, const PathParams&, const HttpRequest&) {
                    const std::string tab = tab_session_id(body);
                    if (tab.empty()) throw bad_request("Field 'sessionId' is required");
                    const std::size_t closed = context.sessions->close_tab(tab);
                    return JsonReply{200, Json{{"success", true}, {"closed", closed}}};
                  });

  router.add_json(
      "POST", "/profiler/explain", BodyRule::Required,
      [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(profile_field(body));
        const std::string database = text_field(body, "database");
        std::string query = text_field(body, "query");
        auto lease = context.sessions->acquire(profile, database);
        const auto statements = lease->split(query);
        if (statements.empty()) throw bad_request("There is no statement to explain");
        if (statements.size() > 1) throw bad_request("Explain works on one statement at a time");
        try {
          return JsonReply{200, Json{{"success", true}, {"plan", lease->explain(database, statements.front())}}};
        } catch (const std::exception& e) {
          rethrow_if_request_failure();
          return JsonReply{500, failure(e.what())};
        }
      });
}

}  // namespace zorva
