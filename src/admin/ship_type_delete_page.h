// The question before the Shipping tab's "Delete Type" for a browser that runs no page script:
// the first post of the button stores nothing and gets this page, which names the type and
// offers the deletion again (confirmed) or the way back to the type.
#ifndef TVR_ADMIN_SHIP_TYPE_DELETE_PAGE_H_
#define TVR_ADMIN_SHIP_TYPE_DELETE_PAGE_H_

#include "cart/request_context.h"

namespace tvr::admin {

// The request has proved the client password; the page carries it on to both buttons.
void ShowShipTypeDeleteQuestion(cart::RequestContext& ctx);

}  // namespace tvr::admin

#endif  // TVR_ADMIN_SHIP_TYPE_DELETE_PAGE_H_
