/*
 * Implements the recordset over the engine's table, field and query calls. Every movement stores
 * the engine status in LastStatus, and Eof is just that status being non-zero. A column read fills
 * the one shared Fields object, and a write converts the value by the column's type before
 * assigning it. Moves hand over the handles and the ownership token, and Release, run by
 * assignment and destruction, frees the table only while that token is alive.
 */
#include "engine/cb_recordset.h"

#include <cstdio>

#include "engine/internal/engine_handles.h"
#include "platform/blanks.h"
#include "platform/failure.h"

namespace tvr::engine {

namespace {

// Narrows an engine status into LastStatus; any non-zero value, not only the end-of-file status,
// makes Eof true.
std::int16_t Status(int status) { return static_cast<std::int16_t>(status); }

}  // namespace

bool IsBlankDate(const tvr::engine::Value& value) {
  return value.is_null() ||
         (value.kind() == Value::Kind::kText && platform::TrimBlanks(value.ToText()).empty());
}

// The source is left with null handles and no owner, so its own destructor finds nothing owned and
// frees no table.
CBRecordset::CBRecordset(CBRecordset&& other) noexcept
    : DataHandle(other.DataHandle),
      TagHandle(other.TagHandle),
      QueryHandle(other.QueryHandle),
      NoMatch(other.NoMatch),
      CountValid(other.CountValid),
      CachedCount(other.CachedCount),
      LastStatus(other.LastStatus),
      Adding(other.Adding),
      Editing(other.Editing),
      field_handle_(other.field_handle_),
      field_object_(std::move(other.field_object_)),
      owner_(std::move(other.owner_)) {
  other.owner_.reset();
  other.DataHandle = nullptr;
  other.TagHandle = nullptr;
  other.QueryHandle = nullptr;
  other.field_handle_ = nullptr;
}

CBRecordset& CBRecordset::operator=(CBRecordset&& other) {
  if (this == &other) return *this;
  // Release clears this recordset's handles before freeing its old table, so if writing the
  // pending row throws, this recordset holds nothing and `other` is left untouched.
  Release(false);
  DataHandle = other.DataHandle;
  TagHandle = other.TagHandle;
  QueryHandle = other.QueryHandle;
  NoMatch = other.NoMatch;
  CountValid = other.CountValid;
  CachedCount = other.CachedCount;
  LastStatus = other.LastStatus;
  Adding = other.Adding;
  Editing = other.Editing;
  field_handle_ = other.field_handle_;
  field_object_ = std::move(other.field_object_);
  owner_ = std::move(other.owner_);
  other.owner_.reset();
  other.DataHandle = nullptr;
  other.TagHandle = nullptr;
  other.QueryHandle = nullptr;
  other.field_handle_ = nullptr;
  return *this;
}

CBRecordset::~CBRecordset() { Release(true); }

// The owner token is the engine handle's alive pointer, held weakly: once code4initUndo deletes
// the engine, it expires and Release only forgets the handles.
void CBRecordset::TakeOwnership() {
  if (DataHandle != nullptr) owner_ = DataHandle->cb->alive;
}

void CBRecordset::Release(bool quietly) {
  // A table is freed only when both conditions hold, so a recordset with hand-set handles, or one
  // outliving its engine, never touches the table.
  const bool owned = !owner_.expired() && DataHandle != nullptr;
  owner_.reset();
  DATA4* data = DataHandle;
  DataHandle = nullptr;
  TagHandle = nullptr;
  QueryHandle = nullptr;
  field_handle_ = nullptr;
  if (!owned) return;
  // Destroyed with a change pending means the code that made it never finished it (a failure
  // on the way out): it is dropped, not written half-done.
  if (quietly) engine_internal::DropPendingChange(*data);
  // The destructor swallows a failed close; assignment rethrows it to the caller.
  try {
    engine_internal::FreeTable(data);
  } catch (...) {
    if (!quietly) throw;
  }
}

std::int32_t CBRecordset::Bookmark() { return static_cast<std::int32_t>(d4recNo(DataHandle)); }

void CBRecordset::Bookmark(std::int32_t recno) { LastStatus = Status(d4go(DataHandle, recno)); }

// d4field answers null both for a table that is not open and for an unknown column; the message
// tells which.
FIELD4* CBRecordset::FieldOrFail(std::string_view name) {
  std::string z(name);
  FIELD4* field = d4field(DataHandle, z.c_str());
  if (field == nullptr) {
    throw Failure(err::kObjectNotSet, DataHandle == nullptr ? "The recordset's table is not open"
                                                            : "The table has no column named " + z);
  }
  return field;
}

bool CBRecordset::HasField(std::string_view name) {
  if (DataHandle == nullptr) return false;
  const std::string z(name);
  return d4field(DataHandle, z.c_str()) != nullptr;
}

tvr::engine::Fields& CBRecordset::Fields(std::string_view name) {
  LoadField(name);
  return *field_object_;
}

// The Fields object is made once and reused, so a reference from an earlier Fields(name) call
// shows the latest column read, not the one it was taken for.
void CBRecordset::LoadField(std::string_view name) {
  FIELD4* field = FieldOrFail(name);
  field_handle_ = field;
  if (!field_object_) field_object_ = std::make_unique<tvr::engine::Fields>();
  tvr::engine::Fields& f = *field_object_;
  f.Size = static_cast<std::int16_t>(f4len_v(field));
  // u4ncpy keeps at most 255 characters plus the terminating zero.
  char stored_name[256];
  u4ncpy(stored_name, f4name(field), sizeof stored_name);
  f.Name = stored_name;
  f.FieldType = f4type(field);
  std::string_view raw(f4ptr(field), f4len_v(field));
  switch (f.FieldType) {
    case 'M':
      f.Value = std::string(f4memoPtr(field), f4memoLenVB(field));
      break;
    case 'L':
      // Only a first byte 'T' reads as true; blank, 'F' or anything else reads as false.
      f.Value = tvr::engine::Value::Boolean(!raw.empty() && raw[0] == 'T');
      break;
    case 'N':
      f.Value = f4double(field);
      break;
    case 'D': {
      // Rows appended without a date hold blanks; other programs write "00000000".
      const std::string_view text = platform::TrimBlanks(raw);
      // Both eight blanks and "00000000" trim to text with no digit other than zero, so either
      // reads as "".
      if (text.empty() || text.find_first_not_of('0') == std::string_view::npos) {
        f.Value = std::string();
      } else {
        f.Value = DateFromDbf(text);
      }
      break;
    }
    default:
      f.Value = std::string(platform::TrimBlanks(raw));
      break;
  }
}

// Requires exactly eight digits, split 4, 2, 2 into year, month and day; any other length or
// character throws 13.
tvr::engine::Date CBRecordset::DateFromDbf(std::string_view text) {
  // yyyymmdd: month / day / year.
  bool digits = text.size() == 8;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    // field_handle_ was set by LoadField, so the message names the column being read.
    const char* name = field_handle_ ? f4name(field_handle_) : "";
    throw Failure(err::kTypeMismatch, "Type mismatch: the date column " + std::string(name) +
                                          " holds \"" + std::string(text) + "\", not a date");
  }
  auto number = [&](std::size_t pos, std::size_t len) {
    return std::stoi(std::string(text.substr(pos, len)));
  };
  return tvr::engine::Date::FromParts(number(0, 4), number(4, 2), number(6, 2));
}

void CBRecordset::Fields(std::string_view name, const tvr::engine::Value& value) {
  FIELD4* field = FieldOrFail(name);
  switch (f4type(field)) {
    case 'D': {
      // Eight blanks are stored, which LoadField reads back as the empty text.
      if (IsBlankDate(value)) {
        f4assignNVB(field, "        ", 8);
        break;
      }
      int y, m, d;
      value.ToDate().ToParts(y, m, d);
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
      f4assignNVB(field, text, 8);
      break;
    }
    case 'F':
    case 'N':
      // f4assignDouble formats with the column's decimals and throws 6 when the number is not
      // finite or wider than the column.
      f4assignDouble(field, value.ToNumber());
      break;
    case 'M': {
      std::string text = value.ToText();
      f4memoAssignN(field, text.data(), static_cast<unsigned>(text.size()));
      break;
    }
    case 'L':
      f4assignNVB(field, value.ToBoolean() ? "T" : "F", 1);
      break;
    default: {
      std::string text = value.ToText();
      f4assignNVB(field, text.data(), static_cast<unsigned>(text.size()));
      break;
    }
  }
}

// Eof is checked first, so a row-less recordset returns "" even for a column the table lacks.
std::string CBRecordset::Text(std::string_view name) {
  if (Eof()) return {};
  const tvr::engine::Value& value = Fields(name).Value;
  return value.is_null() ? std::string() : value.ToText();
}

char CBRecordset::ColumnType(std::string_view name) {
  return static_cast<char>(f4type(FieldOrFail(name)));
}

int CBRecordset::ColumnWidth(std::string_view name) {
  return static_cast<int>(f4len_v(FieldOrFail(name)));
}

void CBRecordset::CheckFits(std::string_view name, const tvr::engine::Value& value) {
  FIELD4* field = FieldOrFail(name);
  // The same conversions as Fields(name, value), without the assignment.
  switch (field->desc.type) {
    case 'D':
      if (!IsBlankDate(value)) value.ToDate();
      break;
    case 'F':
    case 'N':
      // The formatted text is discarded; only the overflow check matters here.
      engine_internal::FormatNumberField(value.ToNumber(), field->desc);
      break;
    case 'M':
      engine_internal::CheckMemoText(value.ToText());
      break;
    case 'L':
      value.ToBoolean();
      break;
    default:
      value.ToText();
      break;
  }
}

void CBRecordset::MoveFirst() {
  LastStatus = Status(QueryHandle ? relate4top(QueryHandle) : d4top(DataHandle));
}

void CBRecordset::MoveNext() {
  LastStatus = Status(QueryHandle ? relate4skip(QueryHandle, 1) : d4skip(DataHandle, 1));
}

void CBRecordset::MovePrevious() {
  LastStatus = Status(QueryHandle ? relate4skip(QueryHandle, -1) : d4skip(DataHandle, -1));
}

void CBRecordset::MoveLast() {
  LastStatus = Status(QueryHandle ? relate4bottom(QueryHandle) : d4bottom(DataHandle));
}

// Reads the table's flag even when a query drives the movement.
bool CBRecordset::Bof() { return d4bof(DataHandle) != 0; }

// The handles and owner stay set, so a later Release still removes the closed table from the
// engine's list.
void CBRecordset::DBClose() {
  if (DataHandle != nullptr) LastStatus = Status(d4close(DataHandle));
}

void CBRecordset::Index(std::string_view tag_name) {
  std::string z(tag_name);
  // An unknown tag leaves the table's current order as it was, while TagHandle becomes null.
  TagHandle = d4tag(DataHandle, z.c_str());
  if (TagHandle != nullptr) d4tagSelect(DataHandle, TagHandle);
}

// With a query, counting walks every row, which moves the current row; the cache is cleared only
// by Update after an append.
std::int32_t CBRecordset::RecordCount() {
  if (QueryHandle == nullptr) return static_cast<std::int32_t>(d4recCountDo(DataHandle));
  if (CountValid) return CachedCount;
  long remembered = d4recNo(DataHandle);
  std::int32_t count = 0;
  for (MoveFirst(); !Eof(); MoveNext()) ++count;
  // A record number of 0 (Eof, or a row being appended) is outside 1..count, so the recordset goes
  // back to the query's first row.
  if (remembered >= 1 && remembered <= d4recCountDo(DataHandle)) {
    LastStatus = Status(d4go(DataHandle, remembered));
  } else {
    MoveFirst();
  }
  CachedCount = count;
  CountValid = true;
  return count;
}

std::int32_t CBRecordset::TableRecordCount() {
  return DataHandle == nullptr ? 0 : static_cast<std::int32_t>(d4recCountDo(DataHandle));
}

void CBRecordset::AddNew() {
  // The blanking after the append start empties every column, memo slots included, so no value of
  // the former current row is carried into the new one.
  LastStatus = Status(d4appendStartVB(DataHandle, 0));
  d4blank(DataHandle);
  Adding = true;
}

// Only the row's deletion mark changes; it is written when the recordset moves off the row,
// unlocks or closes.
void CBRecordset::Delete() { d4delete(DataHandle); }

bool CBRecordset::Deleted() { return d4deleted(DataHandle) != 0; }

void CBRecordset::Update() {
  if (Adding) {
    LastStatus = Status(d4append(DataHandle));
    Adding = false;
    CountValid = false;
  } else if (Editing) {
    Editing = false;
    LastStatus = Status(d4unlock(DataHandle));
  }
}

// The attempt count is set on the engine handle, so it also holds for later locks of every table
// of that engine.
void CBRecordset::Edit(bool lock, int attempts) {
  if (lock) {
    if (DataHandle != nullptr) code4lockAttempts(DataHandle->cb, attempts);
    LastStatus = Status(d4lock(DataHandle, d4recNo(DataHandle)));
  }
  // Without a lock, Editing follows the status of the last call, so Edit on an Eof recordset does
  // not start an edit.
  Editing = LastStatus == 0;
}

std::string CBRecordset::Test() { return "Hi. This is a test."; }

// d4seek moves to the first row at or after the key even when it reports no match; LastStatus is
// not updated, so Eof keeps its earlier value.
void CBRecordset::dbSeek(std::string_view key) {
  std::string z(key);
  NoMatch = d4seek(DataHandle, z.c_str()) != 0;
}

}  // namespace tvr::engine
