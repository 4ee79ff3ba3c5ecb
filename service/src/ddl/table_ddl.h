#pragma once
// DDL for the table designer: CREATE TABLE for a new table and ALTER TABLE for an edited one, made
// from the designer's column and index lists alone (no connection). The text is MySQL's unless the
// request names another engine ("sqlite"), in which case it is that engine's own DDL.
#include "common/json.h"

#include <stdexcept>
#include <string>

namespace zorva::ddl {

// Input the generator refuses (a type, charset or number that does not fit its pattern).
class DdlInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Marks the text of an alter preview that found nothing to change.
inline constexpr const char* kNoChanges = "-- No changes detected";

// Body of POST /ddl/create-preview: database, tableName, columns, indexes, engine, charset, and
// optionally collation, autoIncrementStart, tableComment; `dialect` "sqlite" writes SQLite's DDL.
std::string create_table(const Json& request);

// Body of POST /ddl/alter-preview: database, tableName, originalColumns, updatedColumns,
// originalIndexes, updatedIndexes; `dialect` as above.
std::string alter_table(const Json& request);

}  // namespace zorva::ddl
