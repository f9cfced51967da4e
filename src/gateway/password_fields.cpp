/*
 * Masks secrets in text that is recorded or shown. In query-like text only the values of
 * password-named fields are replaced by a fixed mask. Cookie headers have every value masked, and
 * authorization headers keep only their scheme word. MaskedVariableValue picks which of these
 * applies from the variable's name.
 */
#include "gateway/password_fields.h"

#include "gateway/url_decode.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace tvr::gateway {

namespace {

constexpr std::string_view kMask = "********";

bool NameIsPasswordField(std::string_view raw_name) {
  std::string name(raw_name);
  try {
    // Decoding first means a name spelled with percent escapes still counts as a password field.
    name = UrlDecode(raw_name);
  } catch (const Failure&) {
    // Not decodable: judge the name as written.
  }
  return IsPasswordField(name);
}

bool TrimmedEmpty(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool IsPasswordField(std::string_view name) {
  return platform::ContainsIgnoringCase(name, "password");
}

std::string MaskPasswordValues(std::string_view text) {
  // Without either, no part's name can decode to one holding "password", so the text is returned
  // unchanged.
  if (!platform::ContainsIgnoringCase(text, "password") &&
      !platform::ContainsIgnoringCase(text, "%")) {
    return std::string(text);
  }
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of("&?", start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    std::size_t eq = part.find('=');
    // Example: a=1&UserPassword=x?b becomes a=1&UserPassword=********?b; a part without "=" is
    // copied as it is.
    if (eq != std::string_view::npos && NameIsPasswordField(part.substr(0, eq))) {
      out.append(part.substr(0, eq + 1));
      out.append(kMask);
    } else {
      out.append(part);
    }
    if (end == std::string_view::npos) break;
    out += text[end];
    start = end + 1;
  }
  return out;
}

std::string MaskCookieValues(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    // A part without "=" is a value alone, in the old form of the header.
    const std::size_t eq = part.find('=');
    const std::size_t value_at = eq == std::string_view::npos ? 0 : eq + 1;
    const std::string_view value = part.substr(value_at);
    out.append(part.substr(0, value_at));
    // Blanks before a value are kept, and a blank value stays blank. Example: "a=1; b=" gives
    // "a=********; b=".
    if (TrimmedEmpty(value)) {
      out.append(value);
    } else {
      out.append(value.substr(0, value.find_first_not_of(" \t")));
      out.append(kMask);
    }
    if (end == std::string_view::npos) break;
    out += ';';
    start = end + 1;
  }
  return out;
}

std::string MaskedVariableValue(std::string_view name, std::string_view value) {
  if (platform::ContainsIgnoringCase(name, "COOKIE")) return MaskCookieValues(value);
  if (platform::ContainsIgnoringCase(name, "AUTHORIZATION")) {
    const std::size_t start = value.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string(value);
    // Example: "Basic abc" gives "Basic ********"; a lone word such as "abc" keeps only its
    // leading blanks and is wholly masked.
    const std::size_t blank = value.find(' ', start);
    return std::string(value.substr(0, blank == std::string_view::npos ? start : blank + 1)) +
           std::string(kMask);
  }
  return MaskPasswordValues(value);
}

}  // namespace tvr::gateway
