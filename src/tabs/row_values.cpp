/*
 * Implements the check-then-write path for one row and the per-request change tracking kept in
 * cart::EditorReview. UpdateRow runs CheckRowValues over every value before LockRow, then
 * AssignRowValues and Update. A value the engine would refuse therefore throws before the row is
 * touched. AssignRowValues compares each column before and after assignment and passes real
 * changes to NoteColumnChanged, which sets rows_changed and lists each column once.
 */
#include "tabs/row_values.h"

#include "platform/code_page.h"
#include "platform/failure.h"
#include "tabs/widgets.h"

namespace tvr::tabs {

char ColumnType(engine::CBRecordset& rs, std::string_view column) { return rs.ColumnType(column); }

engine::Value FormValueFor(char type, std::string_view text) {
  switch (type) {
    case 'C':
    case 'M':
      return engine::Value(text);
    case 'L':
      // Any non-empty text is true, even "0" or "false".
      return engine::Value::Boolean(!text.empty());
    case 'N':
    case 'F':
      return engine::Value(LeadingNumber(text));
    default:
      return engine::Value::Null();
  }
}

void CheckRowValues(engine::CBRecordset& rs, const RowValues& values) {
  for (const ColumnValue& cv : values) rs.CheckFits(cv.column, cv.value);
}

void AssignRowValues(cart::EditorReview& review, engine::CBRecordset& rs, const RowValues& values) {
  for (const ColumnValue& cv : values) {
    // Compared as the row holds them (a text cut to its column, a number rounded to its
    // decimals), so a value that only looks different is no change.
    const engine::Value before = rs.Fields(cv.column).Value;
    rs.Fields(cv.column, cv.value);
    if (!(rs.Fields(cv.column).Value == before)) NoteColumnChanged(review, cv.column);
  }
}

bool RowsChanged(const cart::EditorReview& review) { return review.rows_changed; }
void ClearRowsChanged(cart::EditorReview& review) {
  review.rows_changed = false;
  review.changed_columns.clear();
}
void NoteRowsChanged(cart::EditorReview& review) { review.rows_changed = true; }

void NoteColumnChanged(cart::EditorReview& review, std::string_view column) {
  review.rows_changed = true;
  // Each column is kept once, compared without regard to case, in the order it was first noted.
  for (const std::string& c : review.changed_columns) {
    if (platform::EqualsIgnoringCase(c, column)) return;
  }
  review.changed_columns.emplace_back(column);
}

const std::vector<std::string>& ChangedColumns(const cart::EditorReview& review) {
  return review.changed_columns;
}

bool ColumnBlank(engine::CBRecordset& rs, std::string_view column) {
  if (rs.Eof() || rs.DataHandle == nullptr) return false;
  const std::string z(column);
  engine::FIELD4* field = engine::d4field(rs.DataHandle, z.c_str());
  if (field == nullptr) return false;
  const int type = engine::f4type(field);
  const std::string_view raw(engine::f4ptr(field), engine::f4len_v(field));
  // A logical column is blank when its byte is none of T, F, Y or N in either case, such as the
  // space an appended row holds.
  if (type == 'L') return raw.empty() || std::string_view("TtFfYyNn").find(raw[0]) == raw.npos;
  // A number column is blank only when every character is a space.
  if (type == 'N' || type == 'F') return raw.find_first_not_of(' ') == raw.npos;
  return false;
}

engine::Value StoredFormOfBlank(char type) {
  return type == 'L' ? engine::Value::Boolean(false) : engine::Value(0.0);
}

void LockRow(engine::CBRecordset& rs) {
  // 100 tries 100 ms apart: as long as the engine waits for a row it writes.
  constexpr int kAttempts = 100;
  // The record number is taken before Edit so the message can still name the row after a failed
  // lock leaves rs at Eof.
  const std::int32_t recno = rs.Bookmark();
  rs.Edit(true, kAttempts);
  if (rs.Eof()) {
    throw Failure(err::kLockFailed,
                  "Couldn't update; currently locked (record " + std::to_string(recno) + ")");
  }
}

void UpdateRow(cart::EditorReview& review, engine::CBRecordset& rs, const RowValues& values) {
  CheckRowValues(rs, values);
  // The values are checked even at Eof, so an unfit value throws even when there is no row to
  // write.
  if (rs.Eof()) return;
  LockRow(rs);
  AssignRowValues(review, rs, values);
  rs.Update();
}

}  // namespace tvr::tabs
