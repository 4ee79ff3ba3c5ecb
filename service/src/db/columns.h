#pragma once
// The column records every engine sends (table structure and full schema). Readers accept several
// aliases, so each record carries all of them, consistently and never null.
#include "common/json.h"

#include <string>
#include <utility>

namespace zorva {

struct ColumnShape {
  std::string name;
  std::string type;       // full declared type, e.g. "varchar(64)"
  std::string data_type;  // base type, e.g. "varchar"
  Json length = nullptr;  // length or precision, or null
  Json scale = nullptr;   // numeric scale, or null
  bool nullable = true;
  Json default_value = nullptr;  // the default's text, or null
  bool primary_key = false;
  bool auto_increment = false;
  std::string extra;  // "auto_increment" is added when `auto_increment` and missing
  std::string key;    // PRI / UNI / MUL / ""
  std::string comment;
};

// ColumnInfo of /schema/table/structure; `id` is the column's name at load (a designer sends it back so
// that a rename is told apart from a drop and an add).
Json column_info_json(const ColumnShape& column);
// A column entry of /schema/full, from a ColumnInfo record.
Json schema_column_json(const Json& column_info);

// A column default as the catalogue writes it → the value's text when it is one quoted literal, with or
// without a cast ('Jakarta', 'Jakarta'::character varying → Jakarta; 'O''Brien' → O'Brien); NULL → null;
// anything else (now(), 0, CURRENT_TIMESTAMP) as it stands.
Json default_from_catalogue(const std::string& text);

// "varchar(64)" → {64, null}; "decimal(10,2)" → {10, 2}; no size → {null, null}.
std::pair<Json, Json> type_size(const std::string& declared);

}  // namespace zorva
