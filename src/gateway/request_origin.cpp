/*
 * Decides whether a request came from another site, or was sent to a host name not on the allowed
 * list. It reads the Origin, Referer, Sec-Fetch-Site and Host headers from the environment. Both
 * request checks return nothing in a replay. Both compare hosts through SplitHostPort, so ports
 * and bracketed IPv6 addresses are split the same way on each side.
 */
#include "gateway/request_origin.h"

#include <algorithm>

#include "gateway/request_state.h"
#include "platform/code_page.h"
#include "platform/system.h"

namespace tvr::gateway {
namespace {

// "host[:port]" split at the colon of its port; an IPv6 address keeps its brackets and the
// colons inside them.
void SplitHostPort(std::string_view authority, std::string_view& host, std::string_view& port) {
  // Example: "[::1]:8080" gives "[::1]" and "8080"; in "[::1]" the last colon comes before the
  // bracket, so it has no port.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  } else {
    host = authority;
    port = {};
  }
}

}  // namespace

bool NamesHost(std::string_view url, std::string_view host) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, scheme_end);
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // A user name before the host ("user@host") is no part of the host.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);

  std::string_view url_host, url_port, host_name, host_port;
  SplitHostPort(authority, url_host, url_port);
  SplitHostPort(host, host_name, host_port);
  if (url_host.empty()) return false;

  std::string_view default_port;
  if (platform::EqualsIgnoringCase(scheme, "http")) default_port = "80";
  if (platform::EqualsIgnoringCase(scheme, "https")) default_port = "443";
  if (url_port.empty()) url_port = default_port;
  if (host_port.empty()) host_port = default_port;
  return platform::EqualsIgnoringCase(url_host, host_name) && url_port == host_port;
}

std::optional<std::string> OtherSiteOfRequest(const RequestState& state) {
  if (state.debug_mode) return std::nullopt;
  const platform::System& system = platform::CurrentSystem();
  std::string source = system.GetEnv("HTTP_ORIGIN");
  if (source.empty()) source = system.GetEnv("HTTP_REFERER");
  const std::string fetch_site = system.GetEnv("HTTP_SEC_FETCH_SITE");
  if (platform::EqualsIgnoringCase(fetch_site, "cross-site") ||
      platform::EqualsIgnoringCase(fetch_site, "same-site")) {
    // The browser's own judgment wins over comparing hosts, and the Origin or Referer is preferred
    // as the text reported.
    return source.empty() ? "Sec-Fetch-Site: " + fetch_site : source;
  }
  if (source.empty()) return std::nullopt;
  const std::string host = system.GetEnv("HTTP_HOST");
  // A missing Host header leaves any named source counted as another site.
  if (!host.empty() && NamesHost(source, host)) return std::nullopt;
  return source;
}

bool HostAllowed(std::string_view host, std::string_view allowed) {
  std::string_view name, port;
  SplitHostPort(host, name, port);
  bool any = false;
  while (!allowed.empty()) {
    const std::size_t start = allowed.find_first_not_of(" \t,");
    if (start == std::string_view::npos) break;
    allowed.remove_prefix(start);
    // min turns npos for the last entry into the remaining length, so remove_prefix empties the
    // list.
    const std::size_t end = std::min(allowed.find_first_of(" \t,"), allowed.size());
    const std::string_view entry = allowed.substr(0, end);
    allowed.remove_prefix(end);
    any = true;
    // An empty host name never matches, so with a non-blank list it is refused. Example: host
    // B.com:8080 against "a.com, b.com" is allowed.
    if (!name.empty() && platform::EqualsIgnoringCase(entry, name)) return true;
  }
  return !any;
}

std::optional<std::string> DisallowedHostOfRequest(const RequestState& state,
                                                   std::string_view allowed) {
  if (state.debug_mode) return std::nullopt;
  const std::string host = platform::CurrentSystem().GetEnv("HTTP_HOST");
  if (HostAllowed(host, allowed)) return std::nullopt;
  return host;
}

}  // namespace tvr::gateway
