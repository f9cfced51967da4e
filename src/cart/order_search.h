// The client's orders found by a text, read without turning the text into query syntax: the
// rows the client's tags name are read and compared here (cart/order_rows.h).
#ifndef TVR_CART_ORDER_SEARCH_H_
#define TVR_CART_ORDER_SEARCH_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cb_recordset.h"

namespace tvr::cart {

// The longest search text the order list takes.
inline constexpr std::size_t kLongestOrderSearch = 100;

// `find` as the search compares it: blanks at both ends cut, and every run of blanks inside
// made one blank.
std::string SearchedText(std::string_view find);

// Of `newest_first` (the client's orders, record numbers of `orders`), those whose order number
// holds `find`, or whose customer row holds it in the billing first name, last name, the two
// together ("Carmen Haddad"), company, e-mail or city; letter case ignored (Windows-1252), in
// the same order. `find` is taken as SearchedText gives it; nothing is found for an empty one.
// Rows marked deleted or of another client since are left out. `orders` and `customer` are
// recordsets over the whole tables orders and customer.
std::vector<std::uint32_t> SearchOrders(engine::CBRecordset& orders, engine::CBRecordset& customer,
                                        std::string_view client_code,
                                        const std::vector<std::uint32_t>& newest_first,
                                        std::string_view find);

}  // namespace tvr::cart

#endif  // TVR_CART_ORDER_SEARCH_H_
