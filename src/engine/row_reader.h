// Batched reading of chosen rows of one open table, and the record numbers an index tag holds
// for a key prefix: the reads of pages that follow a tag's entries to a few rows of a large
// table (the order list, its search, its exports, the new-orders notice) instead of moving a
// recordset row by row.
//
// Ownership: a RowReader reads the table of a recordset; it neither owns nor closes it and must
// not outlive it. TagEntries, ReadEach and ReadAll work on the whole table whatever the
// recordset's query (open it over the whole table, DBF::OpenRecordset("orders.dbf")); they
// move the table's current row, so the recordset must not be moved meanwhile. Outside them,
// the column reads read the recordset's current row.
//
// Failures: failures of the machine (a read error, a damaged table) throw Failure as every
// engine read does. A tag that cannot be used is not a failure: TagEntries answers nullopt.
#ifndef TVR_ENGINE_ROW_READER_H_
#define TVR_ENGINE_ROW_READER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cb_recordset.h"
#include "engine/value.h"

namespace tvr::engine {

class RowReader {
 public:
  // A column of the table, found by Find; kNoColumn reads as blank.
  using Column = int;
  static constexpr Column kNoColumn = -1;

  explicit RowReader(CBRecordset& table);

  // The column called `name` (letter case ignored); kNoColumn when the table has none (or is
  // not open).
  Column Find(std::string_view name);

  // The record numbers of the entries of the table's tag `tag_name` whose key begins with the
  // bytes of `prefix`, in key order, read from the tag alone after bringing it up to date. Rows
  // marked deleted keep their entries, and a row changed in place by another program may no
  // longer hold its key: read the rows to be sure of them. nullopt when the table has no such
  // tag, or the tag is behind the table and this process may not bring it up to date.
  std::optional<std::vector<std::uint32_t>> TagEntries(std::string_view tag_name,
                                                       std::string_view prefix);

  // Makes each row of `records` current in turn and calls `each`; numbers past the table's end
  // are skipped. Rows whose numbers ascend are read together, under one lock and with one read
  // per group of near rows.
  void ReadEach(const std::vector<std::uint32_t>& records, const std::function<void()>& each);
  // Every row of the table in record order, a batch at a time, rows marked deleted included.
  void ReadAll(const std::function<void()>& each);

  // The current row (inside `each`).
  std::uint32_t RecordNumber() const;
  bool Deleted() const;
  // The column's bytes as stored (blank-padded); a memo column gives its block number.
  std::string_view Raw(Column column) const;
  // The column's text with the blanks at both ends cut; a view into the row that holds until
  // the next row is read.
  std::string_view Text(Column column) const;
  // A logical column read as every read of the engine reads one (LogicalTrue).
  bool Flag(Column column) const;
  // The number a number column holds; nullopt when it is blank or holds no number.
  std::optional<double> Number(Column column) const;

 private:
  DATA4* data_;
  std::vector<FIELD4*> columns_;
};

}  // namespace tvr::engine

#endif  // TVR_ENGINE_ROW_READER_H_
