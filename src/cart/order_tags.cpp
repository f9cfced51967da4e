#include "cart/order_tags.h"

#include <algorithm>

#include "cart/cart_schema.h"
#include "cart/order_rows.h"

namespace tvr::cart {

std::optional<long> CountNewOrders(engine::CBRecordset& orders, std::string_view client_code) {
  ClientRows client(orders, client_code);
  auto records = client.TagEntries(kNewOrdersTag, "T");
  if (!records) return std::nullopt;
  engine::RowReader& rows = client.rows();
  const engine::RowReader::Column new_column = rows.Find("New");
  long count = 0;
  // Each row is read again: another program may have deleted it or cleared its flag in
  // place, which its entry does not show.
  rows.ReadEach(*records, [&] {
    if (client.Live() && IsNewOrder(rows, new_column)) ++count;
  });
  return count;
}

std::optional<std::vector<std::uint32_t>> OrdersNewestFirst(engine::CBRecordset& orders,
                                                            std::string_view client_code) {
  ClientRows client(orders, client_code);
  auto records = client.TagEntries(kOrderDateTag, " ");
  if (records) std::reverse(records->begin(), records->end());
  return records;
}

}  // namespace tvr::cart
