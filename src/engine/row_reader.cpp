#include "engine/row_reader.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/engine.h"
#include "platform/blanks.h"

namespace tvr::engine {

namespace {

// Rows read per batch by ReadAll.
constexpr std::uint32_t kAllBatch = 4096;

}  // namespace

RowReader::RowReader(CBRecordset& table) : data_(table.DataHandle) {}

RowReader::Column RowReader::Find(std::string_view name) {
  if (data_ == nullptr) return kNoColumn;
  FIELD4* field = d4field(data_, std::string(name).c_str());
  if (field == nullptr) return kNoColumn;
  columns_.push_back(field);
  return static_cast<Column>(columns_.size() - 1);
}

std::optional<std::vector<std::uint32_t>> RowReader::TagEntries(std::string_view tag_name,
                                                                std::string_view prefix) {
  if (data_ == nullptr) return std::nullopt;
  TAG4* tag = d4tag(data_, std::string(tag_name).c_str());
  if (tag == nullptr) return std::nullopt;
  std::vector<std::uint32_t> records;
  if (t4prefixRecords(tag, prefix.data(), static_cast<unsigned>(prefix.size()), &records) !=
      kStatusSuccess) {
    return std::nullopt;
  }
  return records;
}

void RowReader::ReadEach(const std::vector<std::uint32_t>& records,
                         const std::function<void()>& each) {
  if (data_ != nullptr) d4goEach(data_, records, each);
}

void RowReader::ReadAll(const std::function<void()>& each) {
  if (data_ == nullptr) return;
  const auto count = static_cast<std::uint32_t>(std::max(0L, d4recCountDo(data_)));
  std::vector<std::uint32_t> batch;
  for (std::uint32_t first = 1; first <= count; first += kAllBatch) {
    batch.clear();
    for (std::uint32_t r = first; r <= count && r < first + kAllBatch; ++r) batch.push_back(r);
    d4goEach(data_, batch, each);
  }
}

std::uint32_t RowReader::RecordNumber() const {
  return data_ == nullptr ? 0 : static_cast<std::uint32_t>(d4recNo(data_));
}

bool RowReader::Deleted() const { return data_ != nullptr && d4deleted(data_) != 0; }

std::string_view RowReader::Raw(Column column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return {};
  FIELD4* field = columns_[static_cast<std::size_t>(column)];
  return {f4ptr(field), f4len_v(field)};
}

std::string_view RowReader::Text(Column column) const { return platform::TrimBlanks(Raw(column)); }

bool RowReader::Flag(Column column) const {
  const std::string_view raw = Raw(column);
  return !raw.empty() && LogicalTrue(raw.front());
}

std::optional<double> RowReader::Number(Column column) const {
  std::string_view text = Text(column);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tvr::engine
