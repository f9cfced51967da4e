// The rows of the order tables (orders, orditems, customer) that belong to one client, read
// through the engine's row reader (engine/row_reader.h): the one reading of "a live row of this
// client", of an order's New mark, and of an order's customer row.
//
// A row is a live row of the client when it is not marked deleted and its column `code` holds
// the client's code as the tags and the queries compare it: byte for byte (letter case
// counts), blanks at the end aside. Request intake upper-cases the client code, and the cart
// programs store it upper case.
//
// An order's customer row is the client's live row of table customer with the order's number,
// the first in record order when there are several; its item lines are the client's live rows
// of table orditems with that number.
#ifndef TVR_CART_ORDER_ROWS_H_
#define TVR_CART_ORDER_ROWS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cb_recordset.h"
#include "engine/row_reader.h"

namespace tvr::cart {

// One client's rows of one order table.
class ClientRows {
 public:
  // `table`: a recordset over the whole of one of the order tables; it must outlive this.
  ClientRows(engine::CBRecordset& table, std::string_view client_code);
  ClientRows(const ClientRows&) = delete;
  ClientRows& operator=(const ClientRows&) = delete;

  engine::RowReader& rows() { return reader_; }
  // True when the current row of rows() is a live row of the client.
  bool Live() const;
  // The record numbers of the client's rows, ascending, rows marked deleted included: from the
  // entries of the table's tag "code", or, when that cannot be used, from a read of every row.
  std::vector<std::uint32_t> Records();
  // The entries of the table's tag `tag_name` whose key begins with the client's code
  // followed by `rest`, in key order (engine::RowReader::TagEntries; nullopt when the tag
  // cannot be used).
  std::optional<std::vector<std::uint32_t>> TagEntries(std::string_view tag_name,
                                                       std::string_view rest);

 private:
  engine::RowReader reader_;
  engine::RowReader::Column code_;
  std::string key_;  // the client code as column `code` and its tags hold it
};

// True when the current row of `orders` marks its order New (`new_column`: column "New" found
// through the reader of table orders): its stored letter is one that means true
// (engine::LogicalTrue), as in the key of the tag of new orders, so that the notice, the list,
// the export and the opening of an order agree on it.
bool IsNewOrder(const engine::RowReader& orders, engine::RowReader::Column new_column);
// The same for the current row of a recordset over table orders (false when it stands on none).
bool IsNewOrder(engine::CBRecordset& orders);

// The customer rows of the orders numbered `order_numbers` (texts as column orderno holds them,
// blanks cut): record numbers of `customer` (the client's rows of table customer) by order
// number; an order without one is left out. Follows the entries of kCustomerOrderTag
// (cart_schema.h) when the
// tag can be used, else reads the client's customer rows.
std::map<std::string, std::uint32_t> CustomerRowsOf(ClientRows& customer,
                                                    const std::vector<std::string>& order_numbers);
// The customer rows of all the client's orders, as CustomerRowsOf gives them: for a reader of
// many orders, to whom one read of the client's customer rows costs less than a tag's entries
// per order.
std::map<std::string, std::uint32_t> CustomerRowsOfClient(ClientRows& customer);

}  // namespace tvr::cart

#endif  // TVR_CART_ORDER_ROWS_H_
