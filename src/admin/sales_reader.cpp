#include "admin/sales_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart/cart_schema.h"
#include "engine/cb_recordset.h"
#include "engine/engine.h"
#include "engine/query_text.h"
#include "engine/value.h"

namespace tvr::admin {
namespace {

std::string_view Trimmed(std::string_view text) {
  // Columns are mostly blank padding: the padding at the end is passed eight bytes at a time.
  constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (text.size() >= 8 && std::memcmp(text.data() + text.size() - 8, kBlanks, 8) == 0) {
    text.remove_suffix(8);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  return text;
}

std::string_view Raw(engine::FIELD4* field) {
  if (field == nullptr) return {};
  return std::string_view(engine::f4ptr(field), engine::f4len_v(field));
}

// The record numbers, ascending, of the client's rows of `table` (open over the whole table):
// the entries of tag `tag_name` that begin with one of `prefixes`, or, when the tag cannot be
// used, the rows a query on the client's code finds. The rows themselves are checked by the
// caller. This is the one place that decides how the client's rows are found.
std::vector<std::uint32_t> ClientRows(engine::DBF& dbf, engine::CBRecordset& table,
                                      std::string_view table_name, std::string_view tag_name,
                                      const std::vector<std::string>& prefixes,
                                      std::string_view client_code) {
  std::vector<std::uint32_t> records;
  engine::TAG4* tag = table.DataHandle == nullptr
                          ? nullptr
                          : engine::d4tag(table.DataHandle, std::string(tag_name).c_str());
  bool through_tag = tag != nullptr;
  for (const std::string& prefix : prefixes) {
    if (!through_tag) break;
    std::vector<std::uint32_t> entries;
    through_tag = engine::t4prefixRecords(tag, prefix.data(), static_cast<unsigned>(prefix.size()),
                                          &entries) == engine::kStatusSuccess;
    records.insert(records.end(), entries.begin(), entries.end());
  }
  if (!through_tag) {
    records.clear();
    engine::CBRecordset rs = dbf.OpenRecordset("select * from " + std::string(table_name) +
                                               " where code = " + engine::QuoteText(client_code));
    for (; !rs.Eof(); rs.MoveNext()) records.push_back(static_cast<std::uint32_t>(rs.Bookmark()));
    rs.DBClose();
  }
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  return records;
}

// The month of a date column's raw "yyyymmdd"; nullopt for a blank or unreadable date.
std::optional<int> MonthOfDate(std::string_view raw) {
  if (raw.size() < 8) return std::nullopt;
  int parts[2] = {0, 0};
  for (int i = 0; i < 6; ++i) {
    const char c = raw[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return std::nullopt;
    parts[i < 4 ? 0 : 1] = parts[i < 4 ? 0 : 1] * 10 + (c - '0');
  }
  if (parts[0] == 0 || parts[1] < 1 || parts[1] > 12) return std::nullopt;
  return MonthNumber(parts[0], parts[1]);
}

bool LogicalTrue(std::string_view raw) {
  return !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
}

// The month texts of the prefixes of tag kOrderDateTag: client, live mark, "yyyymm".
std::vector<std::string> MonthPrefixes(std::string_view client_code, int first_month,
                                       int last_month) {
  const std::string client = cart::ClientCodeKey(client_code) + " ";
  std::vector<std::string> prefixes;
  for (int month = first_month; month <= last_month; ++month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d", month / 12 % 10000, month % 12 + 1);
    prefixes.push_back(client + text);
  }
  return prefixes;
}

}  // namespace

int MonthNumber(int year, int month) { return year * 12 + (month - 1); }

namespace {

// The plain form a number column holds ("12.50", "-3", "0.125"): digits with at most one point,
// in cents rounded half away from zero; nullopt for any other form.
std::optional<std::int64_t> PlainCents(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::int64_t units = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (i >= 15) return std::nullopt;
    units = units * 10 + (text[i] - '0');
  }
  int fraction[3] = {0, 0, 0};
  bool any_digit = i > 0;
  if (i < text.size() && text[i] == '.') {
    for (std::size_t k = 0; ++i < text.size(); ++k) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      if (k < 3) fraction[k] = text[i] - '0';
      any_digit = true;
    }
  }
  if (i != text.size() || !any_digit) return std::nullopt;
  std::int64_t cents = units * 100 + fraction[0] * 10 + fraction[1] + (fraction[2] >= 5 ? 1 : 0);
  return negative ? -cents : cents;
}

}  // namespace

std::optional<std::int64_t> CentsOf(std::string_view text) {
  double number = 0;
  text = Trimmed(text);
  if (std::optional<std::int64_t> plain = PlainCents(text)) return plain;
  if (text.empty() || !engine::ParseNumber(text, number) || !std::isfinite(number) ||
      std::fabs(number) > 9e13) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::llround(number * 100));
}

void ReadSoldOrders(engine::DBF& dbf, std::string_view client_code, int first_month, int last_month,
                    const std::function<void(const SoldOrder&)>& each) {
  if (first_month > last_month) return;
  engine::CBRecordset orders = dbf.OpenRecordset("orders.dbf");
  engine::DATA4* data = orders.DataHandle;
  if (data == nullptr) return;
  const std::vector<std::uint32_t> records =
      ClientRows(dbf, orders, "orders.dbf", cart::kOrderDateTag,
                 MonthPrefixes(client_code, first_month, last_month), client_code);
  const std::string code = cart::ClientCodeKey(client_code);
  engine::FIELD4* code_field = engine::d4field(data, "code");
  engine::FIELD4* number = engine::d4field(data, "OrderNo");
  engine::FIELD4* date = engine::d4field(data, "orderdate");
  engine::FIELD4* total = engine::d4field(data, "Total");
  engine::FIELD4* fresh = engine::d4field(data, "New");
  if (code_field == nullptr || date == nullptr) return;
  engine::d4goEach(data, records, [&] {
    if (engine::d4deleted(data) || Raw(code_field) != code) return;
    const std::optional<int> month = MonthOfDate(Raw(date));
    if (!month || *month < first_month || *month > last_month) return;
    SoldOrder order;
    order.month = *month;
    order.order_no = Trimmed(Raw(number));
    order.total_cents = CentsOf(Raw(total));
    order.is_new = LogicalTrue(Raw(fresh));
    each(order);
  });
  orders.DBClose();
}

void ReadSoldItemLines(engine::DBF& dbf, std::string_view client_code,
                       const std::function<void(const SoldItemLine&)>& each) {
  engine::CBRecordset items = dbf.OpenRecordset("orditems");
  engine::DATA4* data = items.DataHandle;
  if (data == nullptr) return;
  const std::string code = cart::ClientCodeKey(client_code);
  const std::vector<std::uint32_t> records =
      ClientRows(dbf, items, "orditems", "code", {code}, client_code);
  engine::FIELD4* code_field = engine::d4field(data, "code");
  engine::FIELD4* number = engine::d4field(data, "orderno");
  engine::FIELD4* part_no = engine::d4field(data, "PartNo");
  engine::FIELD4* item = engine::d4field(data, "Item");
  engine::FIELD4* quantity = engine::d4field(data, "Qty");
  engine::FIELD4* price = engine::d4field(data, "Price");
  if (code_field == nullptr || number == nullptr) return;
  engine::d4goEach(data, records, [&] {
    if (engine::d4deleted(data) || Raw(code_field) != code) return;
    SoldItemLine line;
    line.order_no = Trimmed(Raw(number));
    line.part_no = Trimmed(Raw(part_no));
    line.item = Trimmed(Raw(item));
    double qty = 0;
    const std::string_view qty_text = Trimmed(Raw(quantity));
    if (const std::optional<std::int64_t> hundredths = PlainCents(qty_text)) {
      line.quantity = static_cast<double>(*hundredths) / 100;
    } else if (!qty_text.empty() && engine::ParseNumber(qty_text, qty) && std::isfinite(qty)) {
      line.quantity = qty;
    }
    line.price_cents = CentsOf(Raw(price));
    each(line);
  });
  items.DBClose();
}

}  // namespace tvr::admin
