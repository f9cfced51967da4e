#include "cart/order_rows.h"

#include <algorithm>
#include <set>

#include "cart/cart_schema.h"
#include "platform/blanks.h"

namespace tvr::cart {

namespace {

// Above this many orders, reading the client's customer rows costs less than following the
// tag's entries of each order.
constexpr std::size_t kMostSeeks = 2000;

}  // namespace

ClientRows::ClientRows(engine::CBRecordset& table, std::string_view client_code)
    : reader_(table),
      code_(reader_.Find("code")),
      key_(platform::TrimTrailingBlanks(ClientCodeKey(client_code))) {}

bool ClientRows::Live() const {
  return code_ != engine::RowReader::kNoColumn && !reader_.Deleted() &&
         platform::TrimTrailingBlanks(reader_.Raw(code_)) == key_;
}

std::vector<std::uint32_t> ClientRows::Records() {
  if (auto entries = TagEntries("code", {})) {
    std::sort(entries->begin(), entries->end());
    return std::move(*entries);
  }
  std::vector<std::uint32_t> records;
  reader_.ReadAll([&] {
    if (Live()) records.push_back(reader_.RecordNumber());
  });
  return records;
}

std::optional<std::vector<std::uint32_t>> ClientRows::TagEntries(std::string_view tag_name,
                                                                 std::string_view rest) {
  std::string prefix = key_;
  if (prefix.empty()) return std::nullopt;  // the tags hold no client without a code
  prefix.resize(static_cast<std::size_t>(kClientCodeWidth), ' ');
  prefix += rest;
  return reader_.TagEntries(tag_name, prefix);
}

bool IsNewOrder(const engine::RowReader& orders, engine::RowReader::Column new_column) {
  return orders.Flag(new_column);
}

bool IsNewOrder(engine::CBRecordset& orders) {
  if (orders.Eof()) return false;
  // The stored letter, as the tag of new orders reads it: a recordset's field reads "t" and
  // "Y" as false.
  engine::RowReader row(orders);
  return IsNewOrder(row, row.Find("New"));
}

namespace {

// The first live customer row of each order number among `candidates` (ascending record
// numbers), of the numbers in `wanted`, or of every number when `wanted` is empty.
std::map<std::string, std::uint32_t> FirstRows(ClientRows& customer,
                                               const std::vector<std::uint32_t>& candidates,
                                               const std::set<std::string, std::less<>>& wanted) {
  std::map<std::string, std::uint32_t> found;
  engine::RowReader& rows = customer.rows();
  const engine::RowReader::Column order_no = rows.Find("orderno");
  rows.ReadEach(candidates, [&] {
    if (!customer.Live()) return;
    const std::string_view number = rows.Text(order_no);
    if (wanted.empty()) {
      if (found.find(std::string(number)) == found.end()) {
        found.emplace(std::string(number), rows.RecordNumber());
      }
    } else if (auto it = wanted.find(number); it != wanted.end()) {
      found.emplace(*it, rows.RecordNumber());  // the first in record order stays
    }
  });
  return found;
}

}  // namespace

std::map<std::string, std::uint32_t> CustomerRowsOf(ClientRows& customer,
                                                    const std::vector<std::string>& order_numbers) {
  const std::set<std::string, std::less<>> wanted(order_numbers.begin(), order_numbers.end());
  if (wanted.empty()) return {};
  std::vector<std::uint32_t> candidates;
  bool through_tag = wanted.size() <= kMostSeeks;
  if (through_tag) {
    for (const std::string& number : wanted) {
      auto entries = customer.TagEntries(kCustomerOrderTag, number);
      if (!entries) {
        through_tag = false;
        break;
      }
      candidates.insert(candidates.end(), entries->begin(), entries->end());
    }
  }
  if (through_tag) {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  } else {
    candidates = customer.Records();
  }
  return FirstRows(customer, candidates, wanted);
}

std::map<std::string, std::uint32_t> CustomerRowsOfClient(ClientRows& customer) {
  return FirstRows(customer, customer.Records(), {});
}

}  // namespace tvr::cart
