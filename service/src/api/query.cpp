// POST /query and POST /profiler/explain.
#include "api/errors.h"
#include "api/routes.h"
#include "audit/audit_log.h"
#include "db/dialect.h"
#include "db/engine.h"
#include "db/value.h"
#include "sql/lexer.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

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

}  // namespace

void register_query_routes(Router& router, ServiceContext& context) {
  router.add_json(
      "POST", "/query", BodyRule::Required, [&context](const Json& body, const PathParams&, const HttpRequest&) {
        const Json profile = context.connections->fill_secrets(profile_field(body));
        const std::string database = text_field(body, "database");
        const std::string script = text_field(body, "sql");
        if (!body.contains("sql")) throw bad_request("Field 'sql' is required");
        auto lease = [&] {
          try {
            return context.sessions->acquire(profile, database);
          } catch (const std::exception& e) {  // the script never ran: one FAILED record for it
            audit_statement(context, profile, database, script, sql::Dialect::MySQL, false, 0, e.what());
            throw;
          }
        }();
        const auto statements = lease->split(script);
        if (statements.empty()) throw bad_request("There is no SQL statement to run");

        lease->text_limit = {context.config.query_row_limit, context.config.query_byte_limit};
        // The summary (its times and one report per statement) is written for a script of several
        // statements only, so nothing of it is made for one statement.
        const bool summarised = statements.size() > 1;
        const std::string start_time = summarised ? local_time_text() : std::string();
        const auto started = std::chrono::steady_clock::now();
        struct Set {
          std::string type;
          std::vector<std::shared_ptr<const std::string>> rows;  // JSON text in pieces
          bool truncated = false;
          std::string fields;  // JSON text
          std::int64_t affected = 0;
          std::int64_t total = 0;
          double ms = 0;
        };
        std::vector<Set> sets;
        sets.reserve(statements.size());
        Json reports = Json::array();
        auto report = [&](const std::string& statement, const std::string& message, double ms, bool success) {
          if (summarised)
            reports.push_back(Json{{"query", statement},
                                   {"message", message},
                                   {"queryTime", seconds_text(ms)},
                                   {"durationMs", ms},
                                   {"success", success}});
        };
        std::string error;
        size_t failed_at = statements.size();
        std::int64_t affected_total = 0;
        int succeeded = 0;
        const sql::Dialect dialect = dialect_of(*lease).lexical();
        for (size_t i = 0; i < statements.size(); ++i) {
          // One pass of the lexer gives the result's kind and the audit record's words.
          sql::StatementHead head = sql::statement_head(statements[i], dialect, kAuditedStatementWords);
          const auto t0 = std::chrono::steady_clock::now();
          try {
            StatementResult r = lease->execute(statements[i], true);
            const double ms =
                round_ms(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            Set set;
            set.type = r.has_rows ? "SELECT" : (head.keyword.empty() ? "OTHER" : std::move(head.keyword));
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
            affected_total += r.affected_rows;
            const std::string message = !r.has_rows ? std::to_string(r.affected_rows) + " row(s) affected"
                                        : set.truncated
                                            ? std::to_string(set.total) + " row(s) returned (cut at the result limit)"
                                            : std::to_string(set.total) + " row(s) returned";
            report(statements[i], message, ms, true);
            audit_statement(context, profile, database, statements[i], head.words, dialect, true, ms, message, i);
            sets.push_back(std::move(set));
            ++succeeded;
          } catch (const std::exception& e) {
            rethrow_if_request_failure();
            const double ms =
                round_ms(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            error = e.what();
            failed_at = i;
            report(statements[i], error, ms, false);
            audit_statement(context, profile, database, statements[i], head.words, dialect, false, ms, error, i);
            break;
          }
        }
        // What did not run after a failure is listed, so the summary shows where the script stopped.
        for (size_t i = failed_at + 1; i < statements.size(); ++i)
          reports.push_back(Json{{"query", statements[i]},
                                 {"message", "Not run: statement " + std::to_string(failed_at + 1) + " failed"},
                                 {"queryTime", "0.000s"},
                                 {"durationMs", 0},
                                 {"success", false}});
        const double elapsed =
            round_ms(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        const bool ok = failed_at == statements.size();

        // The reply is written as text in pieces: each row array is serialised once and its pieces are
        // handed to the socket as they lie, at the top level and again in `results`.
        std::vector<std::shared_ptr<const std::string>> pieces;
        std::string out = "{";
        auto flush = [&] {
          if (!out.empty()) pieces.push_back(std::make_shared<const std::string>(std::move(out)));
          out = std::string();
        };
        auto rows = [&](const Set* set) {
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
        member("success", ok ? "true" : "false");
        if (!ok) {
          member("error",
                 string_text(statements.size() > 1 ? "Statement " + std::to_string(failed_at + 1) + " of " +
                                                         std::to_string(statements.size()) + " failed: " + error
                                                   : error));
        }
        // Top level mirrors the first set with rows, else the first result.
        const Set* top = nullptr;
        for (const auto& set : sets)
          if (set.type == "SELECT") {
            top = &set;
            break;
          }
        if (!top && !sets.empty()) top = &sets.front();
        member("type", string_text(top ? top->type : "ERROR"));
        key("rows");
        rows(top);
        member("fields", top ? top->fields : "[]");
        member("totalRows", std::to_string(top ? top->total : 0));
        if (top && top->truncated) member("truncated", "true");
        member("affectedRows", std::to_string(affected_total));
        member("duration", number_text(elapsed));
        key("results");
        out += '[';
        for (size_t i = 0; i < sets.size(); ++i) {
          const Set& set = sets[i];
          if (i > 0) out += ',';
          out += "{\"type\":" + string_text(set.type) + ",\"rows\":";
          rows(&set);
          out += ",\"fields\":" + set.fields + ",\"affectedRows\":" + std::to_string(set.affected) +
                 ",\"totalRows\":" + std::to_string(set.total) + (set.truncated ? ",\"truncated\":true" : "") +
                 ",\"duration\":" + number_text(set.ms) + "}";
        }
        out += ']';
        if (summarised) {
          member("summary",
                 dump_json(Json{{"processedQuery", static_cast<int>(std::min(failed_at + 1, statements.size()))},
                                {"startTime", start_time},
                                {"success", succeeded},
                                {"endTime", local_time_text()},
                                {"error", ok ? 0 : 1},
                                {"elapsedTime", seconds_text(elapsed)},
                                {"statements", reports}}));
        }
        out += '}';
        flush();
        JsonReply reply;
        reply.status = ok ? 200 : 500;
        reply.pieces = std::move(pieces);
        return reply;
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
