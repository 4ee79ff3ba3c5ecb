#pragma once
// One table's rows written into a job's spool file while the engine streams them: as INSERT
// statements (dumps) or as csv, txt or json (exports). Each writer checks the job's stop flag and
// keeps its row figures as it goes, so a large table never sits in memory.
#include "db/dialect.h"
#include "db/engine.h"
#include "jobs/job_registry.h"
#include "jobs/spool.h"
#include "jobs/table_writers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

// The base of the streamed writers: the job, the file and the rows written so far.
class SpooledRows : public RowSink {
 public:
  std::int64_t rows() const { return rows_; }

 protected:
  SpooledRows(Job& job, SpoolWriter& out) : job_(job), out_(out) {}
  // True when the writer should look at the job (pause, stop, progress) before this row: every 256
  // rows, and after every MiB of values, so a table of a few huge rows stops as soon as one of many
  // small rows does.
  bool check_due(const std::vector<RawValue>& values) {
    for (const auto& v : values) pending_bytes_ += v.text.size();
    return check_due();
  }
  bool check_due() {
    if ((rows_ & 255) != 0 && pending_bytes_ < kCheckBytes) return false;
    pending_bytes_ = 0;
    return true;
  }
  static constexpr std::size_t kCheckBytes = 1 << 20;
  Job& job_;
  SpoolWriter& out_;
  std::int64_t rows_ = 0;
  std::size_t pending_bytes_ = 0;
};

// Writes rows of one table as INSERT statements while the engine streams them; values are written as
// the engine's dialect writes literals and quotes names.
class InsertWriter : public SpooledRows {
 public:
  InsertWriter(Job& job, SpoolWriter& out, const SqlDialect& dialect, const std::string& table, bool complete,
               std::int64_t total_before, std::int64_t total, std::string overriding = {});

  void columns(const std::vector<std::string>& names) override;
  void row(const std::vector<RawValue>& values) override;
  // Ends the statement being built (a multi-row INSERT is closed once it grows large).
  void flush();

 private:
  const SqlDialect& dialect_;
  std::string table_;
  bool complete_;
  std::string overriding_;
  std::int64_t before_;
  std::int64_t total_;
  std::string head_;
  std::string statement_;
  std::string hex_;
};

// Each statement on a line of its own ("" stands for none).
void write_statements(SpoolWriter& out, const std::vector<std::string>& statements);

// A text field of a tab-separated line: tabs and line breaks become spaces.
std::string tsv_field(const std::string& text);

// csv, txt, json and xlsx written row by row, as the engine streams the table, into a temporary file.
// `sheet` names the xlsx workbook's sheet. A csv export also takes rows the engine wrote as CSV itself.
class StreamedExport : public SpooledRows, public CsvRowSink {
 public:
  StreamedExport(Job& job, SpoolWriter& out, const std::string& format, std::int64_t total, std::string sheet = {});
  ~StreamedExport() override;

  void columns(const std::vector<std::string>& names) override;
  void row(const std::vector<RawValue>& values) override;
  void csv_row(std::string_view fields) override;
  void waiting() override { job_.checkpoint(); }
  void finish();
  // The table's row count, when it arrives from another thread while the rows are written.
  void set_total(std::int64_t total) { total_ = total; }

 private:
  void progress();
  std::string format_;
  std::atomic<std::int64_t> total_;
  std::vector<std::string> names_;
  std::vector<std::string> keys_;
  std::string line_;
  std::string sheet_;
  std::unique_ptr<exporting::XlsxWriter> xlsx_;
  exporting::Row cells_;
};

}  // namespace zorva
