// Keeping passwords and other secrets out of the recorded request and the error page.
//
// A field whose name contains "Password" (any letter case; "AdminPassword", "ClientPassword",
// "TulvarPassword", ...) carries a password or its reversible encoded form. Such fields are
// never written into section "Debug" and never shown in the error page's form dump, and their
// values are masked wherever a whole query text is recorded or shown (QUERY_STRING, the
// referring address, the environment dump).
#ifndef TVR_GATEWAY_PASSWORD_FIELDS_H_
#define TVR_GATEWAY_PASSWORD_FIELDS_H_

#include <string>
#include <string_view>

namespace tvr::gateway {

bool IsPasswordField(std::string_view name);

// `text` with the value of every "name=value" part (parts separated by "&" or "?") whose
// URL-decoded name is a password field replaced by "********". Other text stays as it is.
std::string MaskPasswordValues(std::string_view text);

// A Cookie header ("name=value; name2=value2") with every value replaced by "********": a
// cookie may be the key of a session elsewhere on the site. The names stay, for diagnosis.
std::string MaskCookieValues(std::string_view text);

// The value of the request or environment variable `name` as the error page shows it: the
// cookies masked (MaskCookieValues) for a name holding "COOKIE", the credentials after the
// scheme word masked for a name holding "AUTHORIZATION" ("Basic ********"), password fields
// masked (MaskPasswordValues) for every other.
std::string MaskedVariableValue(std::string_view name, std::string_view value);

}  // namespace tvr::gateway

#endif  // TVR_GATEWAY_PASSWORD_FIELDS_H_
