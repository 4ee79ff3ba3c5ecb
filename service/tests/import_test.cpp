// File imports: the readers (CSV, JSON, XLSX over a ZIP reader) on awkward and broken input, and the
// import job through the real service on SQLite, MariaDB and PostgreSQL, read back with each engine's
// own client; export → import round trips per format; rows handed over to /data/export.
#include "common/base64.h"
#include "common/text.h"
#include "common/zip_writer.h"
#include "jobs/import_readers.h"
#include "jobs/table_writers.h"
#include "support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

using namespace zorva;
using namespace zorva::test;
using namespace std::chrono_literals;
using importing::Cell;
using importing::ImportError;

namespace {

Json follow_job(Service& service, const Json& start) {
  if (start.value("success", false) != true || !start.contains("jobId")) return start;
  return wait_for_job(service, start["jobId"].get<std::string>());
}

Json import_body(const Json& connection, const std::string& database, const std::string& table,
                 const std::string& bytes, const std::string& format, bool create) {
  return {{"connection", connection}, {"database", database},
          {"table", table},           {"contentBase64", base64_encode(bytes)},
          {"format", format},         {"isSqlFile", format == "sql"},
          {"createNewTable", create}};
}

std::vector<Cell> cells(std::initializer_list<const char*> values) {
  std::vector<Cell> out;
  for (const char* v : values) out.push_back(v ? Cell(v) : Cell());
  return out;
}

// A one-sheet workbook with the given sheet XML, packed by the service's own ZIP writer.
std::string workbook(const std::string& sheet_rows, const std::string& shared = "") {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
      {"xl/workbook.xml",
       "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
       "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId7\" Target=\"worksheets/data.xml\"/></Relationships>"},
      {"xl/worksheets/data.xml", "<worksheet><sheetData>" + sheet_rows + "</sheetData></worksheet>"},
  };
  if (!shared.empty()) entries.push_back({"xl/sharedStrings.xml", "<sst>" + shared + "</sst>"});
  return zip_archive(entries);
}

}  // namespace

TEST(ImportReaders, CsvQuotingLineBreaksNullsAndMissingLastNewline) {
  const auto sheet =
      importing::read_delimited("id,name,note\r\n1,\"O'Brien, \"\"Jr\"\"\",\"two\nlines\"\r\n2,,\"\"\n\n3,é😀,x", ',');
  EXPECT_EQ(sheet.headers, (std::vector<std::string>{"id", "name", "note"}));
  ASSERT_EQ(sheet.rows.size(), 3u);
  EXPECT_EQ(sheet.rows[0], cells({"1", "O'Brien, \"Jr\"", "two\nlines"}));
  EXPECT_EQ(sheet.rows[1], cells({"2", nullptr, ""})) << "unquoted empty is NULL, quoted empty is ''";
  EXPECT_EQ(sheet.rows[2], cells({"3", "é😀", "x"}));
  const auto tabs = importing::read_delimited("a\tb\n1\t\"x\ty\"\n", '\t');
  EXPECT_EQ(tabs.rows[0], cells({"1", "x\ty"}));
}

TEST(ImportReaders, BrokenInputGivesAClearError) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unclosed quote", "a,b\n1,\"open\n2,3\n", "Line 2: a quoted field is not closed"},
      {"too many fields", "a,b\n1,2\n3,4,5\n", "Line 3 has 3 fields; the header has 2"},
      {"too few fields", "a,b\n1\n", "Line 2 has 1 fields; the header has 2"},
      {"quote inside a field", "a,b\n1,x\"y\n", "Line 2: a quote inside an unquoted field"},
      {"text after a closing quote", "a\n\"x\"y\n", "Line 2: text after a closing quote"},
      {"empty file", "", "The file is empty"},
      {"only blank lines", "\n\n", "The file is empty"},
  };
  for (const auto& c : cases) {
    try {
      importing::read_delimited(c.text, ',');
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(ImportReaders, HeadersThatAreEmptyOrRepeatGetUniqueNames) {
  const auto sheet = importing::read_delimited("id,,ID,name,name\n1,2,3,4,5\n", ',');
  EXPECT_EQ(sheet.headers, (std::vector<std::string>{"id", "column_2", "ID_2", "name", "name_2"}));
  EXPECT_EQ(sheet.notes.size(), 3u);
}

TEST(ImportReaders, TextEncodings) {
  EXPECT_EQ(importing::as_utf8("\xEF\xBB\xBFid\n"), "id\n") << "a byte-order mark is dropped";
  EXPECT_EQ(importing::as_utf8("caf\xE9 \x80 \x96 \x93q\x94"), "café € – “q”") << "Windows-1252";
  EXPECT_EQ(importing::as_utf8("é😀"), "é😀");
}

TEST(ImportReaders, JsonArrayOfObjects) {
  const auto sheet = importing::read_json(R"([{"a": 1, "b": "x"}, {"b": null, "c": true, "a": 12345678901234567890},
                                               {"c": {"n": [1, 2]}, "a": 1.50}])");
  EXPECT_EQ(sheet.headers, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(sheet.rows[0], cells({"1", "x", nullptr}));
  EXPECT_EQ(sheet.rows[1], cells({"12345678901234567890", nullptr, "1"}));
  EXPECT_EQ(sheet.rows[2][2], Cell(R"({"n":[1,2]})"));
  for (const char* bad : {"{\"a\": 1}", "[1, 2]", "[{\"a\": 1}, 3]", "[{\"a\": ", "[]", "[{}]"})
    EXPECT_THROW(importing::read_json(bad), ImportError) << bad;
}

TEST(ImportReaders, JsonNumbersKeepTheirText) {
  // A double holds about 17 digits: each number is taken as the file writes it.
  for (const char* number : {"123456789012345678901234567890.123", "-0.000000000000000000000000000001", "1.50",
                             "-98765432109876543210", "2.5E-3", "0"}) {
    const std::string file = std::string(R"([{"k\"ey": )") + number + R"(, "é": [1], "n":)" + number +
                             R"(, "s": "1.0", "n": )" + number + "}]";
    const auto sheet = importing::read_json(file);
    EXPECT_EQ(sheet.rows.at(0), cells({number, "[1]", number, "1.0"})) << file;
  }
}

TEST(ImportReaders, XlsxSharedAndInlineStringsGapsAndTypes) {
  const std::string file = workbook(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>when</t></is></c><c r=\"D1\" "
      "t=\"s\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>42</v></c><c r=\"B2\" t=\"str\"><v>2024-02-29</v></c><c r=\"C2\"><v>9</v></c>"
      "<c r=\"D2\" t=\"b\"><v>1</v></c></row>"
      "<row r=\"3\"/>"
      "<row r=\"4\"><c r=\"D4\" t=\"s\"><v>2</v></c><c r=\"A4\" t=\"e\"><v>#N/A</v></c></row>",
      "<si><t>id</t></si><si><r><t>fl</t></r><r><t>ag &amp; &lt;x&gt;</t></r><rPh><t>ignored</t></rPh></si><si><t "
      "xml:space=\"preserve\"> é😀 </t></si>");
  const auto sheet = importing::read_xlsx(file);
  EXPECT_EQ(sheet.headers, (std::vector<std::string>{"id", "when", "column_3", "flag & <x>"}));
  ASSERT_EQ(sheet.rows.size(), 2u) << "the empty row is skipped";
  EXPECT_EQ(sheet.rows[0], cells({"42", "2024-02-29", "9", "1"}));
  EXPECT_EQ(sheet.rows[1], cells({nullptr, nullptr, nullptr, " é😀 "}));
}

TEST(ImportReaders, UnreadableWorkbooksAreRefusedWithAReason) {
  const std::string good = workbook("<row><c t=\"inlineStr\"><is><t>a</t></is></c></row><row><c><v>1</v></c></row>");
  ASSERT_NO_THROW(importing::read_xlsx(good));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"legacy xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       "Save the file as .xlsx"},
      {"not a zip", "id,name\n1,x\n", "not an xlsx workbook"},
      {"cut short", good.substr(0, good.size() / 2), "damaged or cut short"},
      {"no workbook part", zip_archive({{"a.txt", "x"}}), "xl/workbook.xml is missing"},
      {"a string index out of range", workbook("<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"),
       "shared string"},
      {"broken xml", workbook("<row><c><v>1</v></row>"), "damaged"},
  };
  for (const auto& c : cases) {
    try {
      importing::read_xlsx(c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Entity expansion: a document type is refused before any entity is defined.
  const std::string bomb = zip_archive({{"xl/workbook.xml",
                                         "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                                         "\"&a;&a;&a;&a;&a;&a;\">]><workbook>&b;</workbook>"}});
  EXPECT_THROW(importing::read_xlsx(bomb), ImportError);
}

TEST(ImportReaders, ZipEntriesAreCappedAndCheckedAgainstTheirDeclaredSize) {
  // 64 MiB of zeros packs into ~64 KiB: refused by a 1 MiB cap before it is unpacked.
  const std::string zeros(64u << 20, '\0');
  const std::string packed = zip_archive({{"big.bin", zeros}});
  importing::ZipReader capped(packed, importing::ZipLimits{1u << 20, 1u << 20});
  EXPECT_THROW(capped.read("big.bin"), ImportError);
  // An entry whose directory claims fewer bytes than its data unpacks to is refused, not overrun.
  std::string lying = zip_archive({{"a.txt", std::string(5000, 'x')}});
  const auto central = lying.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  lying[central + 24] = 10;  // uncompressed size: 10
  lying[central + 25] = 0;
  importing::ZipReader reader(lying);
  EXPECT_THROW(reader.read("a.txt"), ImportError);
  const std::string small = zip_archive({{"a.txt", "hello"}});
  importing::ZipReader fine(small);
  EXPECT_EQ(fine.read("a.txt"), std::optional<std::string>("hello"));
  EXPECT_EQ(fine.read("b.txt"), std::nullopt);
}

// The process's peak resident memory since the last reset (VmHWM, reset through clear_refs).
std::size_t peak_kib(bool reset) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// Tiny hostile files: each is refused with a message that says why, or read into what it really
// holds, and the reader's memory stays within its budget (16 MiB here) whatever the file expands to.
TEST(ImportReaders, HostileFilesAreRefusedUnderAMemoryBudget) {
  importing::ReadLimits limits;
  limits.max_bytes = 16u << 20;
  const std::string mib(1u << 20, 'x');
  std::string fan_out, xfd_values, xfd_empty, right_header;
  for (int r = 2; r <= 1501; ++r) {
    const std::string n = std::to_string(r);
    fan_out += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c></row>";
    xfd_values += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"XFD" + n + "\"><v>7</v></c></row>";
    xfd_empty += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"XFD" + n +
                 "\" s=\"1\"/><c r=\"XFC" + n + "\" t=\"inlineStr\"><is><t></t></is></c></row>";
  }
  const std::string head = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c></row>";
  std::string wide_line = "a,b\n" + std::string(10u << 20, ',') + "\n";
  std::string wide_header = std::string(10u << 20, ',') + "\n1\n";
  std::string duplicates;
  for (int i = 0; i < 20000; ++i) duplicates += "x,";
  duplicates += "x\n";
  std::string json_wide = "[{";
  for (int i = 0; i < 5000; ++i) json_wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  json_wide += "}]";
  std::string json_big = "[";
  for (int i = 0; i < 40; ++i) json_big += std::string(i ? "," : "") + "{\"v\":\"" + mib + "\"}";
  json_big += "]";

  struct Case {
    const char* name;
    std::string bytes;
    char kind;            // x: xlsx, c: csv, j: json
    const char* refusal;  // part of the message; null when the file is read
  };
  const std::vector<Case> cases = {
      {"one 1 MiB shared string named by 1,500 cells", workbook(head + fan_out, "<si><t>" + mib + "</t></si>"), 'x',
       "MB of values"},
      {"values in column XFD", workbook(head + xfd_values), 'x', "has a value in column 16384, which has no header"},
      {"a header cell in column XFD", workbook("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>"), 'x',
       "more than 4096 columns"},
      {"empty cells out to column XFD", workbook(head + xfd_empty), 'x', nullptr},
      {"a line of 10 MB of commas", wide_line, 'c', "Line 2 has 10485761 fields; the header has 2"},
      {"a header of 10 MB of commas", wide_header, 'c', "more than 4096 columns"},
      {"20,000 copies of one header name", duplicates, 'c', "more than 4096 columns"},
      {"an object of 5,000 keys", json_wide, 'j', "more than 4096 columns"},
      {"40 values of 1 MiB", json_big, 'j', "MB of values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peak_kib(true);
    const std::size_t before = peak_kib(false);
    try {
      const auto sheet = c.kind == 'x'   ? importing::read_xlsx(c.bytes, limits)
                         : c.kind == 'c' ? importing::read_delimited(c.bytes, ',', limits)
                                         : importing::read_json(c.bytes, limits);
      EXPECT_EQ(c.refusal, nullptr) << "read, not refused";
      if (!c.refusal) {
        ASSERT_EQ(sheet.headers, std::vector<std::string>{"id"});
        ASSERT_EQ(sheet.rows.size(), 1500u);
        EXPECT_EQ(sheet.rows.back(), cells({"1501"}));
      }
    } catch (const ImportError& e) {
      ASSERT_NE(c.refusal, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
    const std::size_t grew = peak_kib(false) - before;
    if (before > 0 && !kAddressSanitizer) {  // AddressSanitizer keeps freed memory in quarantine: no budget to see
      EXPECT_LT(grew, 48u * 1024) << "peak memory grew by " << grew / 1024 << " MiB";
    }
  }

  // 4,096 copies of one name (the most a header may have) get unique names in one pass each.
  std::vector<std::string> same(4096, "x");
  const auto names = importing::unique_headers(same, nullptr);
  EXPECT_EQ(names[1], "x_2");
  EXPECT_EQ(names[4095], "x_4096");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4096u);
  std::vector<std::string> tricky = {"a", "a_2", "a", "A"};
  EXPECT_EQ(importing::unique_headers(tricky, nullptr), (std::vector<std::string>{"a", "a_2", "a_3", "A_4"}));
}

// A file read row by row and not held is bounded by one row, whatever its length: 200,000 rows pass a
// 1 MiB budget that refuses the same file read whole; the rows come in order, with the header's names.
TEST(ImportReaders, RowByRowReadingHoldsOneRow) {
  std::string csv = "id,id,name\n";
  for (int i = 1; i <= 200000; ++i) csv += std::to_string(i) + ",x,row " + std::to_string(i) + "\n";
  importing::ReadLimits limits;
  limits.max_bytes = 1u << 20;
  EXPECT_THROW(importing::read_delimited(csv, ',', limits), ImportError);
  std::vector<std::string> headers;
  long long sum = 0, rows = 0;
  const auto sheet = importing::scan_delimited(
      csv, ',', limits,
      [&](std::vector<Cell>& row) {
        ++rows;
        sum += std::stoll(*row[0]);
        if (rows == 200000) {
          EXPECT_EQ(row[2], Cell("row 200000"));
        }
      },
      false, [&](const std::vector<std::string>& names) { headers = names; });
  EXPECT_EQ(rows, 200000);
  EXPECT_EQ(sum, 200000LL * 200001 / 2);
  EXPECT_EQ(headers, (std::vector<std::string>{"id", "id_2", "name"}));
  EXPECT_EQ(sheet.headers, headers);
  EXPECT_TRUE(sheet.rows.empty());
}

// Every reader looks for a stop while it reads: a stop thrown from the check ends the read.
TEST(ImportReaders, EveryReaderEndsOnAStop) {
  struct Stop {};
  int calls = 0;
  importing::ReadLimits limits;
  limits.check = [&] {
    ++calls;
    throw Stop{};
  };
  std::string csv = "a,b\n", json = "[", rows;
  for (int i = 0; i < 100000; ++i) {
    csv += "1,2\n";
    json += std::string(i ? "," : "") + "{\"a\":1}";
  }
  json += "]";
  for (int i = 2; i < 20000; ++i) rows += "<row><c><v>" + std::to_string(i) + "</v></c></row>";
  const std::string xlsx = workbook("<row><c t=\"inlineStr\"><is><t>a</t></is></c></row>" + rows);
  EXPECT_THROW(importing::read_delimited(csv, ',', limits), Stop);
  EXPECT_THROW(importing::read_json(json, limits), Stop);
  EXPECT_THROW(importing::read_xlsx(xlsx, limits), Stop);
  EXPECT_EQ(calls, 3);
}

TEST(ImportReaders, ColumnTypesForANewTable) {
  importing::Sheet sheet;
  sheet.headers = {"int", "big", "dec", "mixed", "date", "ts", "code", "text", "empty", "long"};
  sheet.rows = {
      cells({"1", "123456789012345678901", "1.50", "1", "2024-02-29", "2024-02-29 10:00:00", "007", "x", nullptr,
             nullptr}),
      cells({"-20", "1", "-0.125", "2.5", "1999-12-31", "2024-02-29T10:00:00.5", "12", "yy", nullptr, nullptr}),
      cells({nullptr, nullptr, "3", "x", nullptr, "2024-01-01", "1", "", nullptr, nullptr})};
  sheet.rows[2][9] = std::string(300, 'z');
  const auto g = importing::infer_columns(sheet);
  std::vector<std::string> mysql, pg, sqlite;
  for (const auto& c : g) {
    mysql.push_back(importing::column_type(c, "mysql"));
    pg.push_back(importing::column_type(c, "postgres"));
    sqlite.push_back(importing::column_type(c, "sqlite"));
  }
  // Room for later rows: short text is VARCHAR(255), decimals take 15 digits at least, big numbers 38.
  EXPECT_EQ(mysql, (std::vector<std::string>{"BIGINT", "DECIMAL(38,0)", "DECIMAL(15,3)", "VARCHAR(255)", "DATE",
                                             "DATETIME(6)", "VARCHAR(255)", "VARCHAR(255)", "LONGTEXT", "LONGTEXT"}));
  EXPECT_EQ(pg[2], "NUMERIC(15,3)");
  EXPECT_EQ(sqlite[2], "REAL");
  EXPECT_EQ(pg[5], "TIMESTAMP");
  EXPECT_EQ(sqlite[0], "INTEGER");
  EXPECT_EQ(sqlite[1], "TEXT") << "SQLite would round a number this big";
  // The engines' other names write the same types.
  for (size_t i = 0; i < g.size(); ++i) {
    EXPECT_EQ(importing::column_type(g[i], "MariaDB"), mysql[i]);
    EXPECT_EQ(importing::column_type(g[i], "postgresql"), pg[i]);
    EXPECT_EQ(importing::column_type(g[i], "sqlite3"), sqlite[i]);
  }

  // The primary key: a column named id whose values are whole numbers, all present and distinct.
  struct KeyCase {
    const char* name;
    std::vector<std::string> headers;
    std::vector<std::vector<Cell>> rows;
    std::optional<std::size_t> key;
  };
  const std::vector<KeyCase> keys = {
      {"id first", {"id", "name"}, {cells({"1", "a"}), cells({"2", "b"})}, 0},
      {"ID later", {"name", "ID"}, {cells({"a", "10"}), cells({"b", "+7"})}, 1},
      {"a repeated value", {"id"}, {cells({"1"}), cells({"1"})}, std::nullopt},
      {"a missing value", {"id"}, {cells({"1"}), cells({nullptr})}, std::nullopt},
      {"not whole numbers", {"id"}, {cells({"1"}), cells({"x"})}, std::nullopt},
      {"no id column", {"code"}, {cells({"1"})}, std::nullopt},
  };
  for (const auto& k : keys) {
    importing::Sheet ks;
    ks.headers = k.headers;
    ks.rows = k.rows;
    EXPECT_EQ(importing::key_column(ks, importing::infer_columns(ks)), k.key) << k.name;
  }
}

// ---- the import job through the service ----

class SqliteImport : public ::testing::Test {
 protected:
  Json profile() { return {{"type", "sqlite"}, {"filePath", file_.string()}, {"name", "t"}}; }
  Json import(const std::string& table, const std::string& bytes, const std::string& format, bool create) {
    return follow_job(
        service_,
        service_.post("/api/jobs/import", import_body(profile(), "main", table, bytes, format, create)).json());
  }
  TempDir dir_;
  std::filesystem::path file_ = make_sqlite_file(
      dir_.path(), "import.db", "CREATE TABLE existing (id INTEGER PRIMARY KEY, name TEXT NOT NULL, amount REAL);");
  Service service_;
};

TEST_F(SqliteImport, EachFormatIntoANewTableWithQuotedNamesAndAwkwardValues) {
  const std::string csv =
      "id,\"we\"\"ird `name`\",big,amount,born\n1,\"O'Brien \\ \"\"q\"\"\",9223372036854775807,12.50,2024-02-29\n"
      "2,é😀,-9223372036854775808,-0.5,1999-12-31\n3,,0,,\n";
  Json job = import("new \"table\"; DROP TABLE existing; --", csv, "csv", true);
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["currentRows"], 3);
  EXPECT_EQ(job["totalRows"], 3);
  const std::string t = "\"new \"\"table\"\"; DROP TABLE existing; --\"";
  EXPECT_EQ(
      sqlite_rows(file_, "SELECT id, \"we\"\"ird `name`\", big, amount, born, typeof(id) FROM " + t + " ORDER BY id"),
      (std::vector<std::vector<std::string>>{
          {"1", "O'Brien \\ \"q\"", "9223372036854775807", "12.5", "2024-02-29", "integer"},
          {"2", "é😀", "-9223372036854775808", "-0.5", "1999-12-31", "integer"},
          {"3", "NULL", "0", "NULL", "NULL", "integer"}}));
  EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM existing")[0][0], "0")
      << "the table name was never pasted into SQL";

  Json json = import("from_json", R"([{"a": 1, "b": "x\u0000y"}, {"a": 2, "b": null}])", "json", true);
  ASSERT_EQ(json["status"], "completed") << json.dump();
  EXPECT_EQ(sqlite_rows(file_, "SELECT a, CASE WHEN b IS NULL THEN 'NULL' ELSE hex(b) END FROM from_json ORDER BY a"),
            (std::vector<std::vector<std::string>>{{"1", "780079"}, {"2", "NULL"}}));

  Json txt = import("from_txt", "a\tb\n1\tx y\n", "txt", true);
  ASSERT_EQ(txt["status"], "completed") << txt.dump();
  EXPECT_EQ(sqlite_rows(file_, "SELECT a, b FROM from_txt"), (std::vector<std::vector<std::string>>{{"1", "x y"}}));

  Json xlsx =
      import("from_xlsx", workbook("<row><c t=\"inlineStr\"><is><t>n</t></is></c></row><row><c><v>7</v></c></row>"),
             "xlsx", true);
  ASSERT_EQ(xlsx["status"], "completed") << xlsx.dump();
  EXPECT_EQ(sqlite_rows(file_, "SELECT n FROM from_xlsx"), (std::vector<std::vector<std::string>>{{"7"}}));

  Json sql = import("", "CREATE TABLE from_sql (v TEXT);\nINSERT INTO from_sql VALUES ('a;b');\n", "sql", false);
  ASSERT_EQ(sql["status"], "completed") << sql.dump();
  EXPECT_EQ(sqlite_rows(file_, "SELECT v FROM from_sql"), (std::vector<std::vector<std::string>>{{"a;b"}}));
}

TEST_F(SqliteImport, BadInputFailsClearlyAndLeavesTheDatabaseAsTheLogSays) {
  struct Case {
    const char* name;
    std::string table;
    std::string bytes;
    std::string format;
    bool create;
    const char* error;
  };
  std::string many = "id,name,amount\n";
  for (int i = 1; i <= 1200; ++i) many += std::to_string(i) + ",n" + std::to_string(i) + "," + std::to_string(i) + "\n";
  const std::vector<Case> cases = {
      {"broken csv", "existing", "id,name\n1,\"x\n", "csv", false, "quoted field is not closed"},
      {"wrong column count", "existing", "id,name\n1,a,b\n", "csv", false, "Line 2 has 3 fields"},
      {"unreadable xlsx", "t_x", "PK\x03\x04garbage", "xlsx", true, "damaged or cut short"},
      {"legacy xls", "t_x", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, 'x'), "xlsx", true,
       "Save the file as .xlsx"},
      {"json that is not an array", "t_j", "{\"a\": 1}", "json", true, "array of objects"},
      {"a column the table lacks", "existing", "id,nope\n1,2\n", "csv", false, "nope"},
      {"NOT NULL broken in the third batch", "existing", many + "1201,,0\n", "csv", false, "Row"},
      {"table that exists already", "existing", "id\n1\n", "csv", true, "cannot be created"},
  };
  for (const auto& c : cases) {
    Json job = import(c.table, c.bytes, c.format, c.create);
    EXPECT_EQ(job["status"], "failed") << c.name << job.dump();
    EXPECT_NE(job.value("error", "").find(c.error), std::string::npos) << c.name << ": " << job.value("error", "");
    EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM existing")[0][0], "0") << c.name << ": nothing half-imported";
    EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM sqlite_master WHERE name LIKE 't\\_%' ESCAPE '\\'")[0][0], "0")
        << c.name << ": a new table of a failed import is removed";
  }
  // Refused before a job starts.
  for (const auto& body :
       {import_body(profile(), "main", "", "a\n1\n", "csv", true), import_body(profile(), "main", "x", "", "csv", true),
        import_body(profile(), "main", "x", "a\n1\n", "pdf", true)}) {
    Json reply = service_.post("/api/jobs/import", body).json();
    EXPECT_EQ(reply["success"], false) << body.dump();
  }
  Json bad64 = service_
                   .post("/api/jobs/import",
                         {{"connection", profile()}, {"table", "x"}, {"format", "csv"}, {"contentBase64", "%%%"}})
                   .json();
  EXPECT_EQ(bad64["success"], false);
}

TEST_F(SqliteImport, StoppedImportKeepsNothing) {
  std::string big = "id,name\n";
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + ",name " + std::to_string(i) + "\n";
  Json start =
      service_.post("/api/jobs/import", import_body(profile(), "main", "stopped_table", big, "csv", true)).json();
  ASSERT_EQ(start["success"], true);
  const std::string id = start["jobId"];
  for (int i = 0; i < 3000; ++i) {
    Json now = service_.get("/api/jobs/" + id).json()["job"];
    if (now.value("currentRows", 0) > 0 || now.value("status", "") != "running") break;
    std::this_thread::sleep_for(1ms);
  }
  service_.post("/api/jobs/" + id + "/pause", Json::object());
  service_.post("/api/jobs/" + id + "/stop", Json::object());
  Json job = follow_job(service_, start);
  if (job["status"] == "completed") GTEST_SKIP() << "the import finished before the stop arrived";
  EXPECT_EQ(job["status"], "stopped") << job.dump();
  EXPECT_NE(joined_lines(job["logs"]).find("no row was imported and the new table was removed"), std::string::npos)
      << joined_lines(job["logs"]);
  EXPECT_EQ(sqlite_rows(file_, "SELECT count(*) FROM sqlite_master WHERE name = 'stopped_table'")[0][0], "0");
}

TEST_F(SqliteImport, ExportThenImportRoundTripPerFormat) {
  make_sqlite_file(dir_.path(), "import.db",
                   "CREATE TABLE src (id INTEGER PRIMARY KEY, name TEXT, amount REAL, big INTEGER, born TEXT);"
                   "INSERT INTO src VALUES (1, 'O''Brien \"q\" \\ é😀', 12.5, 9223372036854775807, '2024-02-29'),"
                   " (2, 'line\nbreak', -0.001, -1, NULL), (3, NULL, NULL, NULL, '1999-12-31 23:59:59');");
  for (const char* format : {"csv", "json", "xlsx", "txt"}) {
    Json exported = follow_job(
        service_, service_
                      .post("/api/jobs/export",
                            {{"connection", profile()}, {"database", "main"}, {"table", "src"}, {"format", format}})
                      .json());
    ASSERT_EQ(exported["status"], "completed") << format << exported.dump();
    const std::string bytes = job_file(service_, exported);
    const std::string table = std::string("back_") + format;
    Json job = import(table, bytes, format, true);
    ASSERT_EQ(job["status"], "completed") << format << job.dump();
    auto rows = sqlite_rows(file_, "SELECT id, name, amount, big, born FROM " + table + " ORDER BY id");
    auto expected = sqlite_rows(file_, "SELECT id, name, amount, big, born FROM src ORDER BY id");
    if (std::string(format) == "txt")
      expected[1][1] = "line break";  // tab-separated text has no line breaks in a field
    EXPECT_EQ(rows, expected) << format;
  }
}

TEST(DataExport, HandedOverRowsBecomeAFileInEachFormat) {
  Service service;
  const Json rows =
      Json::array({{{"id", 1}, {"name", "O'Brien, \"Jr\""}, {"n", nullptr}}, {{"id", 2}, {"name", "é😀"}, {"n", 1.5}}});
  Json csv =
      service.post("/api/data/export", {{"format", "csv"}, {"rows", rows}, {"columns", {"id", "name", "n"}}}).json();
  ASSERT_EQ(csv["success"], true) << csv.dump();
  EXPECT_EQ(csv["filename"], "data_export.csv");
  EXPECT_EQ(csv["contentType"], "text/csv");
  const auto sheet = importing::read_delimited(base64_decode(csv["base64"]), ',');
  EXPECT_EQ(sheet.headers, (std::vector<std::string>{"id", "name", "n"}));
  EXPECT_EQ(sheet.rows[0][1], Cell("O'Brien, \"Jr\""));
  Json xlsx = service.post("/api/data/export", {{"format", "xlsx"}, {"rows", rows}, {"columns", Json::array()}}).json();
  ASSERT_EQ(xlsx["success"], true);
  const auto back = importing::read_xlsx(base64_decode(xlsx["base64"]));
  EXPECT_EQ(back.headers, (std::vector<std::string>{"id", "name", "n"}))
      << "columns come from the rows when none are given";
  EXPECT_EQ(back.rows[1], cells({"2", "é😀", "1.5"}));
  Json json = service.post("/api/data/export", {{"format", "json"}, {"rows", rows}, {"columns", {"name"}}}).json();
  EXPECT_EQ(Json::parse(base64_decode(json["base64"])), Json::parse(R"([{"name":"O'Brien, \"Jr\""},{"name":"é😀"}])"));
  EXPECT_EQ(service.post("/api/data/export", {{"format", "pdf"}, {"rows", rows}}).json()["success"], false);
  EXPECT_EQ(service.post("/api/data/export", {{"format", "csv"}, {"rows", {1, 2}}}).json()["success"], false);
}

class MariaDbImport : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = test_mariadb();
    if (!db_.available()) GTEST_SKIP() << "no MariaDB test server";
    lock_ = std::make_unique<NamedLock>("mariadb-import_test");
    db_.client("DROP DATABASE IF EXISTS import_test; CREATE DATABASE import_test CHARACTER SET utf8mb4");
  }
  void TearDown() override {
    if (db_.available()) db_.client("DROP DATABASE IF EXISTS import_test");
  }
  std::unique_ptr<NamedLock> lock_;  // the tests of this fixture share one database
  MariaDb db_;
  Service service_;
};

TEST_F(MariaDbImport, NewAndExistingTablesWithAwkwardValuesReadBackWithTheClient) {
  const std::string csv =
      "id,name,big,amount,born,seen\n"
      "1,\"O'Brien \\ \"\"q\"\" é😀\",18446744073709551615,12345678901234567890.0123456789,2024-02-29,1999-12-31 "
      "23:59:59.123456\n"
      "2,\"tab\there\",-1,-0.5,,\n";
  Json job = follow_job(
      service_,
      service_.post("/api/jobs/import", import_body(db_.profile(), "import_test", "new `t`", csv, "csv", true)).json());
  ASSERT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(db_.client("SELECT * FROM `new ``t``` ORDER BY id", "import_test"),
            (std::vector<std::vector<std::string>>{
                {"1", "O'Brien \\\\ \"q\" é😀", "18446744073709551615", "12345678901234567890.0123456789", "2024-02-29",
                 "1999-12-31 23:59:59.123456"},
                {"2", "tab\\there", "-1", "-0.5000000000", "NULL", "NULL"}}));
  EXPECT_EQ(db_.client("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'import_test' ORDER BY "
                       "ORDINAL_POSITION"),
            (std::vector<std::vector<std::string>>{
                {"bigint"}, {"varchar"}, {"decimal"}, {"decimal"}, {"date"}, {"datetime"}}));
  EXPECT_EQ(db_.client("SELECT COLUMN_NAME, COLUMN_KEY, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                       "TABLE_SCHEMA = 'import_test' AND ORDINAL_POSITION <= 2 ORDER BY ORDINAL_POSITION"),
            (std::vector<std::vector<std::string>>{{"id", "PRI", "NULL"}, {"name", "", "255"}}))
      << "the id column is the key, and text has room for longer values";

  db_.client("CREATE TABLE existing (id INT PRIMARY KEY, name VARCHAR(5) NOT NULL) ENGINE=InnoDB", "import_test");
  Json fits =
      follow_job(service_, service_
                               .post("/api/jobs/import", import_body(db_.profile(), "import_test", "existing",
                                                                     R"([{"id": 1, "name": "ok"}])", "json", false))
                               .json());
  ASSERT_EQ(fits["status"], "completed") << fits.dump();
  Json too_long =
      follow_job(service_, service_
                               .post("/api/jobs/import", import_body(db_.profile(), "import_test", "existing",
                                                                     "id,name\n2,fine\n3,far too long\n", "csv", false))
                               .json());
  EXPECT_EQ(too_long["status"], "failed");
  EXPECT_NE(joined_lines(too_long["logs"]).find("[ERR] Rows 1-2"), std::string::npos) << joined_lines(too_long["logs"]);
  EXPECT_EQ(db_.client("SELECT id, name FROM existing ORDER BY id", "import_test"),
            (std::vector<std::vector<std::string>>{{"1", "ok"}}))
      << "the failed import left no row behind";
}

// A csv import goes through the server's file loader, fed the job's own rows; the same file through
// INSERT statements (the server refusing LOCAL INFILE) must give the same rows, value for value.
TEST_F(MariaDbImport, TheFileLoaderAndInsertsStoreTheSameValues) {
  struct Case {
    const char* field;  // the text column's field as the CSV file holds it
    const char* hex;    // what the client reads back: HEX(t), or NULL
  };
  const std::vector<Case> cases = {
      {"\"O'Brien\"", "4F27427269656E"},
      {"\"C:\\dir\\\"", "433A5C6469725C"},
      {"\"tab\there\"", "7461620968657265"},
      {"\"line\r\nbreak\"", "6C696E650D0A627265616B"},
      {"\"\\N\"", "5C4E"},
      {"\"NULL\"", "4E554C4C"},
      {"\"\"", ""},
      {"", "NULL"},
      {"\"'); DROP TABLE t; --\"", "27293B2044524F50205441424C4520743B202D2D"},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\"", "C3A9F09F9880"},
  };
  std::string csv = "id,t,amount,d,dt,big\n";
  for (std::size_t i = 0; i < cases.size(); ++i)
    csv += std::to_string(i + 1) + "," + cases[i].field +
           (i % 2 ? ",-0.001,0099-01-01,0999-12-31 23:59:59,0\n"
                  : ",123456789012345678901234567890.123,,0001-01-01 00:00:00,18446744073709551615\n");
  const std::string columns =
      " (id INT PRIMARY KEY, t TEXT, amount DECIMAL(33,3), d DATE, dt DATETIME, big BIGINT UNSIGNED) ENGINE=InnoDB";
  db_.client("CREATE TABLE by_loader" + columns + "; CREATE TABLE by_insert" + columns, "import_test");
  const auto import_into = [&](const std::string& table, const std::string& file) {
    return follow_job(
        service_,
        service_.post("/api/jobs/import", import_body(db_.profile(), "import_test", table, file, "csv", false)).json());
  };
  const std::string read = "SELECT id, HEX(t), amount, d, dt, big FROM ";

  const auto loads = [&] { return std::stoi(db_.client("SHOW GLOBAL STATUS LIKE 'Com_load'").at(0).at(1)); };
  const int loads_before = loads();
  Json loaded = import_into("by_loader", csv);
  ASSERT_EQ(loaded["status"], "completed") << loaded.dump();
  EXPECT_GT(loads(), loads_before) << "the rows went in through LOAD DATA";
  const auto rows = db_.client(read + "by_loader ORDER BY id", "import_test");
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rows[i][1], cases[i].hex) << "row " << i + 1;
    EXPECT_EQ(rows[i][2], i % 2 ? "-0.001" : "123456789012345678901234567890.123");
    EXPECT_EQ(rows[i][3], i % 2 ? "0099-01-01" : "NULL") << "an empty field of a date is NULL";
    EXPECT_EQ(rows[i][4], i % 2 ? "0999-12-31 23:59:59" : "0001-01-01 00:00:00");
  }

  // A duplicate key the loader would skip with a warning fails the import as an INSERT does.
  Json duplicate = import_into("by_loader", "id,t\n100,a\n101,b\n100,c\n");
  EXPECT_EQ(duplicate["status"], "failed");
  EXPECT_NE(joined_lines(duplicate["logs"]).find("Duplicate entry '100'"), std::string::npos)
      << joined_lines(duplicate["logs"]);
  EXPECT_EQ(db_.client("SELECT COUNT(*) FROM by_loader", "import_test"),
            (std::vector<std::vector<std::string>>{{std::to_string(cases.size())}}))
      << "nothing of the failed import was kept";

  db_.client("SET GLOBAL local_infile = 0");
  Json inserted = import_into("by_insert", csv);
  db_.client("SET GLOBAL local_infile = 1");
  ASSERT_EQ(inserted["status"], "completed") << inserted.dump();
  EXPECT_EQ(db_.client(read + "by_insert ORDER BY id", "import_test"), rows);
}

// A stop between the loader's batches rolls the rows already loaded back with the rest.
TEST_F(MariaDbImport, StoppedLoadKeepsNothing) {
  db_.client("CREATE TABLE stopped (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=InnoDB", "import_test");
  std::string big = "id,name\n";
  for (int i = 0; i < 200000; ++i) big += std::to_string(i) + ",name " + std::to_string(i) + "\n";
  Json start =
      service_.post("/api/jobs/import", import_body(db_.profile(), "import_test", "stopped", big, "csv", false)).json();
  ASSERT_EQ(start["success"], true);
  const std::string id = start["jobId"];
  for (int i = 0; i < 3000; ++i) {
    Json now = service_.get("/api/jobs/" + id).json()["job"];
    if (now.value("currentRows", 0) > 0 || now.value("status", "") != "running") break;
    std::this_thread::sleep_for(1ms);
  }
  service_.post("/api/jobs/" + id + "/stop", Json::object());
  Json job = follow_job(service_, start);
  if (job["status"] == "completed") GTEST_SKIP() << "the import finished before the stop arrived";
  EXPECT_EQ(job["status"], "stopped") << job.dump();
  EXPECT_NE(joined_lines(job["logs"]).find("rolled back, no row was imported"), std::string::npos)
      << joined_lines(job["logs"]);
  EXPECT_EQ(db_.client("SELECT COUNT(*) FROM stopped", "import_test"), (std::vector<std::vector<std::string>>{{"0"}}));
}

TEST_F(MariaDbImport, ExportThenImportRoundTripPerFormat) {
  db_.client(
      "CREATE TABLE src (id INT PRIMARY KEY, name VARCHAR(50), amount DECIMAL(20,4), big BIGINT, born DATE) "
      "ENGINE=InnoDB;"
      "INSERT INTO src VALUES (1, 'O''Brien \\\\ \"q\" é😀', 12.5, 9223372036854775807, '2024-02-29'),"
      " (2, 'x', -0.001, -9223372036854775808, NULL), (3, NULL, NULL, NULL, '0001-01-01')",
      "import_test");
  for (const char* format : {"csv", "json", "xlsx", "txt"}) {
    Json exported = follow_job(
        service_,
        service_
            .post("/api/jobs/export",
                  {{"connection", db_.profile()}, {"database", "import_test"}, {"table", "src"}, {"format", format}})
            .json());
    ASSERT_EQ(exported["status"], "completed") << format << exported.dump();
    const std::string table = std::string("back_") + format;
    Json job =
        follow_job(service_, service_
                                 .post("/api/jobs/import", import_body(db_.profile(), "import_test", table,
                                                                       job_file(service_, exported), format, true))
                                 .json());
    ASSERT_EQ(job["status"], "completed") << format << job.dump();
    const std::string cols = "SELECT id, name, CAST(amount AS DOUBLE), big, born FROM ";
    EXPECT_EQ(db_.client(cols + table + " ORDER BY id", "import_test"),
              db_.client(cols + "src ORDER BY id", "import_test"))
        << format;
  }
}

class PostgresImport : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_ = test_postgres();
    if (!pg_.available()) GTEST_SKIP() << "no PostgreSQL test server";
    lock_ = std::make_unique<NamedLock>("postgres-import_test");
    pg_.psql("DROP SCHEMA IF EXISTS import_test CASCADE; CREATE SCHEMA import_test");
  }
  void TearDown() override {
    if (pg_.available()) pg_.psql("DROP SCHEMA IF EXISTS import_test CASCADE");
  }
  std::unique_ptr<NamedLock> lock_;  // the tests of this fixture share one schema
  Postgres pg_;
  Service service_;
};

TEST_F(PostgresImport, NewTableFromEachFormatAndAFailureInTheMiddle) {
  pg_.psql(
      "CREATE TABLE import_test.src (id int PRIMARY KEY, name text, amount numeric(30,10), big bigint, born date, ok "
      "boolean);"
      "INSERT INTO import_test.src VALUES (1, E'O''Brien \\\\ \"q\" é😀\\nline', 12345678901234567890.0123456789, "
      "9223372036854775807, '2024-02-29', true),"
      " (2, '', -0.5, -9223372036854775808, NULL, false), (3, NULL, NULL, NULL, '1999-12-31', NULL)");
  for (const char* format : {"csv", "json", "xlsx"}) {
    Json exported = follow_job(
        service_,
        service_
            .post("/api/jobs/export",
                  {{"connection", pg_.profile()}, {"database", "import_test"}, {"table", "src"}, {"format", format}})
            .json());
    ASSERT_EQ(exported["status"], "completed") << format << exported.dump();
    const std::string table = std::string("back_") + format;
    Json job =
        follow_job(service_, service_
                                 .post("/api/jobs/import", import_body(pg_.profile(), "import_test", table,
                                                                       job_file(service_, exported), format, true))
                                 .json());
    ASSERT_EQ(job["status"], "completed") << format << job.dump();
    const std::string cols = "id, name, amount::float8, big, born::date";
    auto expected = pg_.psql("SELECT " + cols + " FROM import_test.src ORDER BY id");
    if (std::string(format) != "csv") expected[1][1] = "<NULL>";  // '' and NULL are one empty cell there
    if (std::string(format) == "csv") {
      EXPECT_EQ(pg_.psql("SELECT " + cols + " FROM import_test." + table + " ORDER BY id"), expected) << format;
    } else {
      auto got = pg_.psql("SELECT id, NULLIF(name, ''), amount::float8, big, born::date FROM import_test." + table +
                          " ORDER BY id");
      EXPECT_EQ(got, expected) << format;
    }
  }
  std::string rows = "id,v\n";
  for (int i = 1; i <= 1000; ++i) rows += std::to_string(i) + "," + std::to_string(i) + "\n";
  pg_.psql("CREATE TABLE import_test.small (id int PRIMARY KEY, v smallint)");
  Json job = follow_job(service_, service_
                                      .post("/api/jobs/import", import_body(pg_.profile(), "import_test", "small",
                                                                            rows + "1001,99999\n", "csv", false))
                                      .json());
  EXPECT_EQ(job["status"], "failed");
  EXPECT_NE(joined_lines(job["logs"]).find("[ERR] Row 1001:"), std::string::npos) << joined_lines(job["logs"]);
  EXPECT_EQ(pg_.psql("SELECT count(*) FROM import_test.small"), (std::vector<std::vector<std::string>>{{"0"}}));
}

// ---- export → import of binary values and exact numbers, on every engine ----

struct ValueTable {
  EngineId engine;
  const char* columns;  // the table's columns after `id`: b (bytes), amount (an exact number) …
  const char* read;     // what the engine's client reads back of each row, by id
};

class ValueRoundTrip : public SharedService<ValueRoundTrip, ::testing::TestWithParam<Engine>> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << GetParam().unavailable;
    scratch_ = std::make_unique<Scratch>(GetParam());
  }
  static const ValueTable& table_for(EngineId id) {
    static const std::vector<ValueTable> tables = {
        {EngineId::Sqlite, "b BLOB, t BLOB SUB_TYPE TEXT, amount TEXT",
         "SELECT id, typeof(b), hex(b), typeof(t), t, amount FROM ? ORDER BY id"},
        {EngineId::MariaDb, "b LONGBLOB, vb VARBINARY(16), amount DECIMAL(33,3)",
         "SELECT id, b IS NULL, hex(b), hex(vb), amount FROM ? ORDER BY id"},
        {EngineId::Postgres, "b bytea, amount numeric(33,3)",
         "SELECT id, b IS NULL, encode(b, 'hex'), amount FROM ? ORDER BY id"},
    };
    for (const auto& t : tables)
      if (t.engine == id) return t;
    throw std::logic_error("no value table for this engine");
  }
  Rows read(const std::string& table) const {
    std::string sql = table_for(GetParam().id).read;
    return scratch_->native(sql.replace(sql.find('?'), 1, table));
  }
  std::unique_ptr<Scratch> scratch_;
};

TEST_P(ValueRoundTrip, BinaryValuesAndExactNumbersComeBackAsTheyWere) {
  const ValueTable& t = table_for(GetParam().id);
  const bool mariadb = GetParam().id == EngineId::MariaDb, sqlite = GetParam().id == EngineId::Sqlite;
  for (const char* name : {"src", "back_csv", "back_json", "back_xlsx"})
    scratch_->load(std::string("CREATE TABLE ") + name + " (id INTEGER PRIMARY KEY, " + t.columns + ")");
  // Bytes that are not text, no bytes, bytes that read like the hex form, and NULL.
  const std::string bytes = GetParam().id == EngineId::Postgres ? "'\\x00ff10'::bytea" : "X'00FF10'";
  const std::string empty = GetParam().id == EngineId::Postgres ? "''::bytea" : "X''";
  const std::string lookalike = GetParam().id == EngineId::Postgres ? "'\\x30783431'::bytea" : "X'30783431'";
  // MariaDB: a second binary type; SQLite: text that reads like the hex form in a column of TEXT affinity.
  const std::string vb = mariadb ? std::string(", X'FF'") : sqlite ? ", '0x41'" : "";
  const std::string vb_null = mariadb || sqlite ? ", NULL" : "";
  const char* exact = sqlite ? "'123456789012345678901234567890.123'" : "123456789012345678901234567890.123";
  scratch_->load("INSERT INTO src VALUES (1, " + bytes + vb + ", " + exact + "), (2, " + empty + vb +
                 ", -0.001), (3, " + lookalike + vb_null + ", 0), (4, NULL" + vb_null + ", NULL)");
  const Rows expected = read("src");
  ASSERT_EQ(expected.size(), 4u);
  ASSERT_EQ(text::lower(expected[0][2]), "00ff10");
  for (const char* format : {"csv", "json", "xlsx"}) {
    SCOPED_TRACE(format);
    Json exported = follow_job(*service_, service_
                                              ->post("/api/jobs/export", {{"connection", scratch_->profile()},
                                                                          {"database", scratch_->database()},
                                                                          {"table", "src"},
                                                                          {"format", format}})
                                              .json());
    ASSERT_EQ(exported["status"], "completed") << exported.dump();
    const std::string table = std::string("back_") + format;
    Json job = follow_job(*service_,
                          service_
                              ->post("/api/jobs/import", import_body(scratch_->profile(), scratch_->database(), table,
                                                                     job_file(*service_, exported), format, false))
                              .json());
    ASSERT_EQ(job["status"], "completed") << job.dump();
    EXPECT_EQ(read(table), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ValueRoundTrip, ::testing::ValuesIn(engines()), engine_name);
