#include "admin/sales_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cart/cart_schema.h"
#include "cart/order_rows.h"
#include "engine/cb_recordset.h"
#include "engine/row_reader.h"
#include "engine/value.h"
#include "platform/blanks.h"

namespace tvr::admin {
namespace {

// The record numbers, ascending, of the client's rows of an order table: the entries of tag
// `tag_name` that begin with the client's code and one of `rests`, or, when the tag cannot be
// used, every row of the client (cart::ClientRows::Records). The rows themselves are checked by
// the caller. This is the one place that decides how the client's rows are found.
std::vector<std::uint32_t> ClientRecords(cart::ClientRows& client, std::string_view tag_name,
                                         const std::vector<std::string>& rests) {
  std::vector<std::uint32_t> records;
  for (const std::string& rest : rests) {
    std::optional<std::vector<std::uint32_t>> entries = client.TagEntries(tag_name, rest);
    if (!entries) return client.Records();
    records.insert(records.end(), entries->begin(), entries->end());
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

// The rest of the keys of tag kOrderDateTag after the client's code, one per month: the live
// mark and "yyyymm".
std::vector<std::string> MonthPrefixes(int first_month, int last_month) {
  std::vector<std::string> prefixes;
  for (int month = first_month; month <= last_month; ++month) {
    char text[16];
    std::snprintf(text, sizeof text, " %04d%02d", month / 12 % 10000, month % 12 + 1);
    prefixes.push_back(text);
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
  text = platform::TrimBlanks(text);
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
  cart::ClientRows client(orders, client_code);
  engine::RowReader& rows = client.rows();
  const engine::RowReader::Column number = rows.Find("OrderNo");
  const engine::RowReader::Column date = rows.Find("orderdate");
  const engine::RowReader::Column total = rows.Find("Total");
  const engine::RowReader::Column fresh = rows.Find("New");
  if (date != engine::RowReader::kNoColumn) {
    rows.ReadEach(
        ClientRecords(client, cart::kOrderDateTag, MonthPrefixes(first_month, last_month)), [&] {
          if (!client.Live()) return;
          const std::optional<int> month = MonthOfDate(rows.Raw(date));
          if (!month || *month < first_month || *month > last_month) return;
          SoldOrder order;
          order.month = *month;
          order.order_no = rows.Text(number);
          order.total_cents = CentsOf(rows.Raw(total));
          order.is_new = cart::IsNewOrder(rows, fresh);
          each(order);
        });
  }
  orders.DBClose();
}

void ReadSoldItemLines(engine::DBF& dbf, std::string_view client_code,
                       const std::function<void(const SoldItemLine&)>& each) {
  engine::CBRecordset items = dbf.OpenRecordset("orditems");
  cart::ClientRows client(items, client_code);
  engine::RowReader& rows = client.rows();
  const engine::RowReader::Column number = rows.Find("orderno");
  const engine::RowReader::Column part_no = rows.Find("PartNo");
  const engine::RowReader::Column item = rows.Find("Item");
  const engine::RowReader::Column quantity = rows.Find("Qty");
  const engine::RowReader::Column price = rows.Find("Price");
  if (number != engine::RowReader::kNoColumn) {
    rows.ReadEach(ClientRecords(client, "code", {""}), [&] {
      if (!client.Live()) return;
      SoldItemLine line;
      line.order_no = rows.Text(number);
      line.part_no = rows.Text(part_no);
      line.item = rows.Text(item);
      double qty = 0;
      const std::string_view qty_text = rows.Text(quantity);
      if (const std::optional<std::int64_t> hundredths = PlainCents(qty_text)) {
        line.quantity = static_cast<double>(*hundredths) / 100;
      } else if (!qty_text.empty() && engine::ParseNumber(qty_text, qty) && std::isfinite(qty)) {
        line.quantity = qty;
      }
      line.price_cents = CentsOf(rows.Raw(price));
      each(line);
    });
  }
  items.DBClose();
}

}  // namespace tvr::admin
