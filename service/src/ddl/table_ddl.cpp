// The two calls of the table designer (create and alter preview): each reads the designer's lists and
// hands them to the writer of the engine the request names (db/<engine>/*_ddl.cpp), and the body of
// CREATE TABLE the writers share.
#include "ddl/table_ddl.h"

#include "db/engine_registry.h"
#include "ddl/ddl_parts.h"

#include <algorithm>

namespace zorva::ddl {
namespace {

// The writer of the connection's engine named by the request: an explicit `dialect`, else an `engine`
// whose value is a connection type (a storage engine such as InnoDB leaves the front end's own form).
const TableDdlWriter& writer_of(const Json& request) {
  for (const char* key : {"dialect", "engine"}) {
    const EngineEntry* engine = find_engine(text_of(request, key));
    if (engine && engine->table_ddl) return engine->table_ddl();
  }
  return front_end_engine().table_ddl();
}

}  // namespace

std::string create_body(const std::vector<Column>& columns, const std::vector<Index>& indexes, const BodyWriter& writer,
                        const std::map<std::string, const Column*>& originals,
                        std::vector<const Index*>& separate_indexes) {
  if (columns.empty()) throw DdlInputError("A table needs at least one column");
  for (const auto& i : indexes) check_index_columns(i, columns);
  const auto pk = primary_key(columns, indexes);
  const std::string inline_pk = writer.inline_key_column(columns, pk);
  std::vector<std::string> lines;
  for (const auto& c : columns) {
    auto o = originals.find(c.id);
    const bool in_pk = std::find(pk.begin(), pk.end(), c.name) != pk.end();
    lines.push_back("  " + writer.column(c, o == originals.end() ? nullptr : o->second, in_pk, c.name == inline_pk));
  }
  if (!pk.empty() && inline_pk.empty()) lines.push_back("  PRIMARY KEY (" + writer.dialect().name_list(pk) + ")");
  for (const auto& i : indexes) {
    if (i.is_primary()) continue;
    const std::string clause = writer.index_clause(i);
    if (!clause.empty())
      lines.push_back("  " + clause);
    else
      separate_indexes.push_back(&i);
  }
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) out += lines[k] + (k + 1 < lines.size() ? ",\n" : "\n");
  return out;
}

std::string create_table(const Json& request) {
  const TableDdlWriter& writer = writer_of(request);
  const std::string table = text_of(request, "tableName");
  if (trim(table).empty()) throw DdlInputError("The table needs a name");
  const auto columns = read_columns(request, "columns");
  const auto indexes = read_indexes(request, "indexes");
  if (columns.empty()) throw DdlInputError("A table needs at least one column");
  return writer.create(request, columns, indexes);
}

std::string alter_table(const Json& request) {
  const TableDdlWriter& writer = writer_of(request);
  if (trim(text_of(request, "tableName")).empty()) throw DdlInputError("The table needs a name");
  const auto original = read_columns(request, "originalColumns");
  const auto updated = read_columns(request, "updatedColumns");
  const auto original_indexes = read_indexes(request, "originalIndexes");
  const auto updated_indexes = read_indexes(request, "updatedIndexes");
  if (updated.empty()) throw DdlInputError("A table needs at least one column");
  return writer.alter(request, original, updated, original_indexes, updated_indexes);
}

}  // namespace zorva::ddl
