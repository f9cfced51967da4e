/*
 * Writes two CSV exports of one client's orders, reading table rows in batches of kBatch and
 * sending each batch's lines once that batch is fully read. SendOrdersCsv reads a batch of order
 * rows in ascending record order and keeps each live order's line keyed by record number. It then
 * finds the matching customer rows, reads each of them once, fills the billing and shipping
 * columns, and sends the lines in the caller's order. SendItemLinesCsv first collects the sorted,
 * unique numbers of the live orders, then scans all the client's item lines batch by batch and
 * keeps those whose order number is among them. Each cell goes through TextCell, NumberCell or
 * DateCell.
 */
#include "admin/order_export.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "cart/order_rows.h"
#include "engine/cb_recordset.h"
#include "engine/row_reader.h"
#include "gateway/output.h"
#include "settings/text.h"

namespace tvr::admin {
namespace {

using engine::CBRecordset;
using engine::RowReader;
using Column = RowReader::Column;

// Orders, or item lines, read and written per batch.
constexpr std::size_t kBatch = 1000;

// Today's local date as yyyymmdd; when localtime_r fails, the buffer keeps its preset eight zeros
// instead of a formatted date.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  char text[16] = "00000000";
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

// The client code is trimmed of blanks before joining, so a code "AB  " with suffix "-items" gives
// "AB-<yyyymmdd>-items.csv".
std::string FileName(cart::RequestContext& ctx, std::string_view suffix) {
  return std::string(settings::TrimBlanks(ctx.ClientCode)) + "-" + Today() + std::string(suffix) +
         ".csv";
}

// A text column's value.
std::string TextCell(const RowReader& rows, Column column) {
  // Text passes through SpreadsheetText, so a value starting with "=" is written with an
  // apostrophe in front.
  return SpreadsheetText(std::string(rows.Text(column)));
}

// A number column's value: as stored when it reads as a number, else as a text.
std::string NumberCell(const RowReader& rows, Column column) {
  // When Number accepts the value, the stored text is sent unchanged, so "-5.00" stays a negative
  // number instead of getting an apostrophe from SpreadsheetText.
  if (rows.Number(column)) return std::string(rows.Text(column));
  return TextCell(rows, column);
}

// A date column's "yyyymmdd" as "yyyy-mm-dd"; empty when it holds no date.
std::string DateCell(const RowReader& rows, Column column) {
  // Anything but exactly eight digits, such as a seven-character value, a value containing a
  // blank, or eight zeros, yields an empty cell.
  const std::string_view raw = rows.Text(column);
  if (raw.size() != 8 ||
      !std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      raw == "00000000") {
    return {};
  }
  return std::string(raw.substr(0, 4)) + "-" + std::string(raw.substr(4, 2)) + "-" +
         std::string(raw.substr(6, 2));
}

// The record numbers of `batch` in ascending order.
std::vector<std::uint32_t> Ascending(std::vector<std::uint32_t> batch) {
  // ReadEach is given ascending record numbers; the caller keeps its own copy in the original
  // order for sending.
  std::sort(batch.begin(), batch.end());
  return batch;
}

// The indexes SendOrdersCsv writes (0-2, 8-13, 25) and kBillingAt and kShippingAt all count
// positions in this list, so inserting a name in the middle shifts them all.
constexpr std::string_view kOrderHeader[] = {"Order No",       "Date",         "Time",
                                             "First Name",     "Last Name",    "Company",
                                             "E-mail",         "City",         "Pay Method",
                                             "Sub Total",      "Shipping",     "Tax",
                                             "Total",          "New",          "Ship First Name",
                                             "Ship Last Name", "Ship Company", "Ship Address",
                                             "Ship Address 2", "Ship City",    "Ship State",
                                             "Ship Zip",       "Ship Country", "Phone",
                                             "Ship Phone",     "Shipping Type"};
// Where the customer row's values go in an order's line.
constexpr std::size_t kBillingAt = 3;
// These five values fill indexes 3 to 7, "First Name" through "City".
constexpr std::string_view kBillingColumns[] = {"B_FName", "B_LName", "B_Company", "B_Email",
                                                "B_City"};
constexpr std::size_t kShippingAt = 14;
// These eleven values fill indexes 14 to 24: nine shipping fields, then B_Phone into "Phone" and
// S_Phone into "Ship Phone", ending just before "Shipping Type".
constexpr std::string_view kShippingColumns[] = {"S_FName",   "S_LName", "S_Company", "S_Addr",
                                                 "S_Addr2",   "S_City",  "S_State",   "S_Zip",
                                                 "S_Country", "B_Phone", "S_Phone"};

}  // namespace

// Only the first character is tested: "=SUM(A1)" becomes "'=SUM(A1)", "a=b" is unchanged, and
// empty text is returned as it is.
std::string SpreadsheetText(std::string text) {
  if (!text.empty() && std::string_view("=+-@\t\r\n").find(text[0]) != std::string_view::npos) {
    text.insert(0, 1, '\'');
  }
  return text;
}

void SendOrdersCsv(cart::RequestContext& ctx, const std::vector<std::uint32_t>& newest_first) {
  engine::DBF& dbf = ctx.session.Database();
  CBRecordset orders = dbf.OpenRecordset("orders.dbf");
  CBRecordset customer = dbf.OpenRecordset("customer");
  // Both readers are wrapped per client, and Live is asked for each row read, to decide whether it
  // is kept.
  cart::ClientRows order_rows(orders, ctx.ClientCode);
  cart::ClientRows customer_rows(customer, ctx.ClientCode);
  RowReader& o = order_rows.rows();
  RowReader& c = customer_rows.rows();
  // Column positions are looked up by name once, before any batch is read.
  const Column order_no = o.Find("OrderNo"), date = o.Find("orderdate"), time = o.Find("OrderTime"),
               pay = o.Find("PayMethod"), is_new = o.Find("New"), ship_type = o.Find("ShipType");
  const Column amounts[] = {o.Find("SubTotal"), o.Find("Shipping"), o.Find("Tax"), o.Find("Total")};
  std::vector<Column> billing, shipping;
  for (std::string_view name : kBillingColumns) billing.push_back(c.Find(name));
  for (std::string_view name : kShippingColumns) shipping.push_back(c.Find(name));

  // A few orders find their customer rows through the tag, many read the client's rows once.
  const bool all_customers = newest_first.size() > kBatch;
  std::map<std::string, std::uint32_t> customer_of;
  // More than kBatch orders: the map of all the client's customers is built once and reused for
  // every batch. Otherwise it is rebuilt per batch from that batch's order numbers only.
  if (all_customers) customer_of = cart::CustomerRowsOfClient(customer_rows);
  gateway::SendCsvHeader(FileName(ctx, ""), std::vector<std::string>(std::begin(kOrderHeader),
                                                                     std::end(kOrderHeader)));
  // For example, 2500 orders give batches of 1000, 1000 and 500 record numbers.
  for (std::size_t first = 0; first < newest_first.size(); first += kBatch) {
    const std::vector<std::uint32_t> batch(
        newest_first.begin() + static_cast<std::ptrdiff_t>(first),
        newest_first.begin() +
            static_cast<std::ptrdiff_t>(std::min(newest_first.size(), first + kBatch)));
    // Each live order's line, by record number, with its number as column orderno holds it.
    std::map<std::uint32_t, std::pair<std::string, std::vector<std::string>>> lines;
    std::vector<std::string> numbers;
    o.ReadEach(Ascending(batch), [&] {
      // A row that is not live adds no line, so its record number is skipped later when lines are
      // sent.
      if (!order_rows.Live()) return;
      std::vector<std::string> line(std::size(kOrderHeader));
      line[0] = TextCell(o, order_no);
      line[1] = DateCell(o, date);
      line[2] = TextCell(o, time);
      line[8] = TextCell(o, pay);
      for (std::size_t i = 0; i < std::size(amounts); ++i) line[9 + i] = NumberCell(o, amounts[i]);
      line[13] = cart::IsNewOrder(o, is_new) ? "Yes" : "";
      line[25] = TextCell(o, ship_type);
      // The raw text, not the SpreadsheetText form, is kept as the key into customer_of.
      numbers.emplace_back(o.Text(order_no));
      lines.emplace(o.RecordNumber(), std::pair{numbers.back(), std::move(line)});
    });
    if (!all_customers) customer_of = cart::CustomerRowsOf(customer_rows, numbers);
    std::vector<std::uint32_t> customer_records;
    // Several orders can share a customer row, so the record numbers are sorted and deduplicated
    // below, and each customer row is read once.
    for (const auto& [recno, line] : lines) {
      if (auto row = customer_of.find(line.first); row != customer_of.end()) {
        customer_records.push_back(row->second);
      }
    }
    std::map<std::uint32_t, std::vector<std::string>> customer_values;
    customer_records = Ascending(std::move(customer_records));
    customer_records.erase(std::unique(customer_records.begin(), customer_records.end()),
                           customer_records.end());
    c.ReadEach(customer_records, [&] {
      if (!customer_rows.Live()) return;  // deleted since the rows were chosen
      // Values are 5 billing strings followed by 11 shipping strings, keyed by customer record
      // number.
      std::vector<std::string>& values = customer_values[c.RecordNumber()];
      values.clear();
      for (Column column : billing) values.push_back(TextCell(c, column));
      for (Column column : shipping) values.push_back(TextCell(c, column));
    });
    // Lines go out in the caller's newest-first order, not in the ascending order they were read.
    for (std::uint32_t recno : batch) {
      auto it = lines.find(recno);
      if (it == lines.end()) continue;
      auto& [number, line] = it->second;
      auto row = customer_of.find(number);
      auto values_of =
          row == customer_of.end() ? customer_values.end() : customer_values.find(row->second);
      // An order with no customer row, or whose customer row was not live, keeps empty billing and
      // shipping columns.
      if (values_of != customer_values.end()) {
        const std::vector<std::string>& values = values_of->second;
        // The first five values go to indexes 3-7, the remaining eleven to indexes 14-24.
        std::copy_n(values.begin(), std::size(kBillingColumns), line.begin() + kBillingAt);
        std::copy(values.begin() + std::size(kBillingColumns), values.end(),
                  line.begin() + kShippingAt);
      }
      gateway::SendCsvRecord(line);
    }
  }
  customer.DBClose();
  orders.DBClose();
}

void SendItemLinesCsv(cart::RequestContext& ctx, const std::vector<std::uint32_t>& newest_first) {
  engine::DBF& dbf = ctx.session.Database();
  // The numbers of the live orders exported, read straight into one vector: a map per row
  // would cost several times the numbers themselves.
  std::vector<std::string> numbers;
  numbers.reserve(newest_first.size());
  {
    // The orders table is opened in its own scope and closed before the item lines are opened.
    CBRecordset orders = dbf.OpenRecordset("orders.dbf");
    cart::ClientRows order_rows(orders, ctx.ClientCode);
    RowReader& o = order_rows.rows();
    const Column order_no = o.Find("OrderNo");
    o.ReadEach(Ascending(newest_first), [&] {
      if (order_rows.Live()) numbers.emplace_back(o.Text(order_no));
    });
    orders.DBClose();
  }
  // Sorting and removing duplicates lets binary_search test each item's order number in
  // logarithmic time.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

  CBRecordset items = dbf.OpenRecordset("orditems");
  cart::ClientRows item_rows(items, ctx.ClientCode);
  // Every item record of the client is visited, so lines come out in record order, not grouped by
  // order.
  const std::vector<std::uint32_t> records = item_rows.Records();
  RowReader& i = item_rows.rows();
  const Column order_no = i.Find("orderno"), qty = i.Find("Qty"), part_no = i.Find("PartNo"),
               item = i.Find("Item"), options = i.Find("opt"), price = i.Find("Price");
  gateway::SendCsvHeader(FileName(ctx, "-items"),
                         {"Order No", "Qty", "Part No", "Item", "Options", "Price"});
  for (std::size_t first = 0; first < records.size(); first += kBatch) {
    const std::vector<std::uint32_t> batch(
        records.begin() + static_cast<std::ptrdiff_t>(first),
        records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), first + kBatch)));
    // Written once the batch is read: no row lock is held while the page is written.
    std::vector<std::vector<std::string>> lines;
    i.ReadEach(batch, [&] {
      if (!item_rows.Live()) return;
      const std::string_view number = i.Text(order_no);
      // The comparator takes string_view on both sides, so the std::string elements are compared
      // against the view without building a string per item.
      if (!std::binary_search(numbers.begin(), numbers.end(), number,
                              [](std::string_view a, std::string_view b) { return a < b; })) {
        return;
      }
      // Qty and Price keep their numeric text; the other cells are treated as text.
      lines.push_back({TextCell(i, order_no), NumberCell(i, qty), TextCell(i, part_no),
                       TextCell(i, item), TextCell(i, options), NumberCell(i, price)});
    });
    for (const std::vector<std::string>& line : lines) gateway::SendCsvRecord(line);
  }
  items.DBClose();
}

}  // namespace tvr::admin
