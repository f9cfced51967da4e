/*
 * Saves the submitted rows of a grid in one of two ways. SaveGrid lays rows over the stored
 * records by position. SaveDrawnGrid follows the record numbers and digests noted when the page
 * was drawn. Both functions check every posted row against the table before anything is written.
 * GridSize bounds how many rows the callers read, so the loops stay proportional to the posted
 * form.
 */
#include "tabs/grid_rows.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "gateway/form.h"
#include "platform/code_page.h"
#include "tabs/drawn_values.h"
#include "tabs/widgets.h"

namespace tvr::tabs {

int GridSize(const cart::RequestContext& ctx, std::string_view size_field) {
  double n = std::round(LeadingNumber(ctx.FormField(size_field)));
  // Every grid row the form carries has at least one field of its own.
  const double most = static_cast<double>(ctx.request.form.PairCount());
  // The negated comparison also turns a NaN into 0, like a negative size or a zero size. For
  // example, "3.6" rounds to 4.
  if (!(n > 0)) return 0;
  // The size is capped at the number of posted pairs, so a size of 4 with only 2 pairs gives 2.
  return static_cast<int>(std::min(n, most));
}

void SaveGrid(cart::EditorReview& review, engine::CBRecordset& rs,
              const std::vector<PostedRow>& posted, std::span<const std::string_view> columns) {
  for (const PostedRow& row : posted) {
    if (row.values) CheckRowValues(rs, *row.values);
  }
  // Once a row has been appended, the remaining rows are appended too. Without this flag they
  // could overwrite whatever record the cursor now stands on.
  bool appended = false;
  for (const PostedRow& p : posted) {
    const GridRow& row = p.values;
    if (p.refused) {
      // A refused row still consumes its stored row, so the rows after it stay lined up with their
      // records.
      if (!rs.Eof() && !appended) rs.MoveNext();
      continue;
    }
    if (!rs.Eof() && !appended) {
      LockRow(rs);
      if (row) {
        AssignRowValues(review, rs, *row);
      } else {
        // Marking the row deleted changes every column of the grid, so each column is noted.
        rs.Delete();
        for (std::string_view c : columns) NoteColumnChanged(review, c);
      }
      // Update is called after a change or a deletion alike, and it writes under the lock taken
      // above.
      rs.Update();
      rs.MoveNext();
    } else if (row) {
      rs.AddNew();
      AssignRowValues(review, rs, *row);
      rs.Update();
      NoteRowsChanged(review);
      for (const ColumnValue& cv : *row) NoteColumnChanged(review, cv.column);
      appended = true;
    }
  }
}

namespace {

void NoteColumnsOf(cart::EditorReview& review, const RowValues& values) {
  for (const ColumnValue& cv : values) NoteColumnChanged(review, cv.column);
}

}  // namespace

void SaveDrawnGrid(cart::EditorReview& review, engine::CBRecordset& rs,
                   const std::vector<PostedRow>& rows,
                   std::string (*stored_text)(engine::CBRecordset&), std::string_view label,
                   std::string_view code, std::span<const std::string_view> columns) {
  for (const PostedRow& row : rows) {
    if (row.values) CheckRowValues(rs, *row.values);
  }
  // The drawn rows are held in page order, so index i of the posted rows pairs with drawn[i].
  const std::vector<DrawnRow>& drawn = DrawnRows(review);
  std::set<std::int32_t> drawn_records;
  for (const DrawnRow& d : drawn) drawn_records.insert(d.recno);
  std::vector<std::string> not_drawn;
  // Collects the texts of stored records the page did not draw. A new row that equals one of them
  // is taken as a reload of an earlier post and is not appended twice.
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
    if (!drawn_records.contains(rs.Bookmark())) not_drawn.push_back(stored_text(rs));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PostedRow& row = rows[i];
    if (row.refused) continue;  // its stored row stays as it is
    // The row is named by its 1-based position, so index 2 under label "Tax" is reported as "Tax
    // 3".
    const std::string name = std::string(label) + " " + std::to_string(i + 1);
    if (i >= drawn.size()) {
      if (!row.values || std::ranges::find(not_drawn, row.text) != not_drawn.end()) continue;
      rs.AddNew();
      AssignRowValues(review, rs, *row.values);
      rs.Update();
      NoteColumnsOf(review, *row.values);
      // Adding the appended text here means two identical new rows in one post append only once.
      not_drawn.push_back(row.text);
      continue;
    }
    if (Digest(row.text) == drawn[i].digest) continue;  // as drawn
    rs.Bookmark(drawn[i].recno);
    // The bookmark may not land on the record, for example when it no longer exists, so the record
    // number is checked again.
    const bool there = !rs.Eof() && rs.Bookmark() == drawn[i].recno;
    // The record as stored now decides, under the lock its change is written with; Update
    // writes it (or only lets go when nothing changed).
    if (there) LockRow(rs);
    // A record that is missing, deleted or belongs to another client (code compared without letter
    // case) counts as gone.
    const bool gone = !there || rs.Deleted() ||
                      !platform::EqualsIgnoringCase(rs.Fields("code").Value.ToText(), code);
    const std::string stored = gone ? std::string() : stored_text(rs);
    const bool changed_elsewhere = gone || Digest(stored) != drawn[i].digest;
    if (!row.values) {  // emptied on the page: the record goes
      if (gone) {
      } else if (changed_elsewhere) {
        NoteConflict(review, {name, stored, ""});
      } else {
        rs.Delete();
        for (std::string_view c : columns) NoteColumnChanged(review, c);
      }
    } else if (!gone && stored == row.text) {  // stored already
    } else if (changed_elsewhere) {
      NoteConflict(review, {name, gone ? "(no longer stored)" : stored, row.text});
    } else {
      AssignRowValues(review, rs, *row.values);
    }
    // Only a record that was locked is updated, which writes the change or only releases the lock.
    if (there) rs.Update();
  }
}

}  // namespace tvr::tabs
