/*
 * Finds a client's orders by text in two passes. One read of the client's customer rows collects,
 * sorted, the order numbers whose first customer row holds the text. Then the listed orders are
 * read in record order and kept when their number holds the text or is among those numbers. The
 * kept records come back in the caller's newest-first order.
 */
#include "cart/order_search.h"

#include <algorithm>
#include <map>

#include "cart/order_rows.h"
#include "platform/blanks.h"
#include "platform/code_page.h"

namespace tvr::cart {

std::string SearchedText(std::string_view find) {
  std::string text;
  for (char c : platform::TrimBlanks(find)) {
    // A blank is dropped when the text so far already ends in one, so "a   b" becomes "a b". The
    // ends are cut first, so no blank leads or trails.
    if (c == ' ' && !text.empty() && text.back() == ' ') continue;
    text += c;
  }
  return text;
}

namespace {

// The order numbers whose customer row holds `find`, sorted.
std::vector<std::string> CustomersMatching(engine::CBRecordset& customer,
                                           std::string_view client_code, std::string_view find) {
  ClientRows client(customer, client_code);
  engine::RowReader& rows = client.rows();
  const engine::RowReader::Column order_no = rows.Find("orderno");
  const engine::RowReader::Column first_name = rows.Find("B_FName");
  const engine::RowReader::Column last_name = rows.Find("B_LName");
  const engine::RowReader::Column searched[] = {first_name, last_name, rows.Find("B_Company"),
                                                rows.Find("B_Email"), rows.Find("B_City")};
  // The first customer row of each order number, and whether it holds the text.
  std::map<std::string, bool, std::less<>> first_rows;
  std::string full_name;
  rows.ReadEach(client.Records(), [&] {
    if (!client.Live()) return;
    const std::string_view number = rows.Text(order_no);
    // Only an order number's first live row in record order is judged, as an order's customer row
    // is defined; later rows with that number are skipped.
    if (first_rows.find(number) != first_rows.end()) return;
    bool matches = false;
    for (engine::RowReader::Column column : searched) {
      if (platform::ContainsIgnoringCase(rows.Text(column), find)) {
        matches = true;
        break;
      }
    }
    // The two names joined by one blank let a full name match across both columns.
    if (!matches) {
      full_name.assign(rows.Text(first_name));
      full_name += ' ';
      full_name += rows.Text(last_name);
      matches = platform::ContainsIgnoringCase(full_name, find);
    }
    first_rows.emplace(std::string(number), matches);
  });
  std::vector<std::string> numbers;
  for (const auto& [number, matches] : first_rows) {
    if (matches) numbers.push_back(number);
  }
  return numbers;
}

}  // namespace

std::vector<std::uint32_t> SearchOrders(engine::CBRecordset& orders, engine::CBRecordset& customer,
                                        std::string_view client_code,
                                        const std::vector<std::uint32_t>& newest_first,
                                        std::string_view find) {
  std::vector<std::uint32_t> found;
  const std::string text = SearchedText(find);
  if (text.empty()) return found;
  const std::vector<std::string> customers = CustomersMatching(customer, client_code, text);
  ClientRows client(orders, client_code);
  engine::RowReader& rows = client.rows();
  const engine::RowReader::Column order_no = rows.Find("OrderNo");
  std::vector<std::uint32_t> ascending = newest_first;
  std::sort(ascending.begin(), ascending.end());
  std::vector<std::uint32_t> matching;  // ascending, as read
  rows.ReadEach(ascending, [&] {
    if (!client.Live()) return;
    const std::string_view number = rows.Text(order_no);
    if (platform::ContainsIgnoringCase(number, text) ||
        std::binary_search(customers.begin(), customers.end(), number,
                           [](std::string_view a, std::string_view b) { return a < b; })) {
      matching.push_back(rows.RecordNumber());
    }
  });
  // Walking newest_first and looking each record up in the ascending list keeps the caller's
  // order; a record listed twice there is returned twice.
  for (std::uint32_t recno : newest_first) {
    if (std::binary_search(matching.begin(), matching.end(), recno)) found.push_back(recno);
  }
  return found;
}

}  // namespace tvr::cart
