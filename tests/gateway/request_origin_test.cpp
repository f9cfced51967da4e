// Whether a request's form came from a page of the host it was sent to.
#include "gateway/request_origin.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/request_state.h"
#include "support/fake_system.h"

namespace tvr::gateway {
namespace {

TEST(RequestOriginTest, AnAddressNamesTheHostWithItsPortLetterCaseIgnored) {
  const struct {
    const char* url;
    const char* host;
    bool same;
  } cases[] = {
      {"http://shop.example", "shop.example", true},
      {"https://SHOP.Example", "shop.example", true},
      {"http://shop.example/cgi-bin/tvrweb.exe/LoadTab?x=1", "shop.example", true},
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://shop.example", "shop.example:80", true},  // a default port written or not
      {"https://shop.example:443/x", "shop.example", true},
      {"http://[::1]:8080/x", "[::1]:8080", true},
      {"http://user@shop.example/", "shop.example", true},
      {"http://evil.example", "shop.example", false},
      {"http://shop.example.evil.example", "shop.example", false},
      {"http://evil.example/?shop.example", "shop.example", false},
      {"http://shop.example@evil.example/", "shop.example", false},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
      {"http://127.0.0.1", "127.0.0.1:8080", false},
      {"https://shop.example", "shop.example:80", false},
      {"http://[::1]:8080", "[::1]:8081", false},
      {"null", "shop.example", false},
      {"shop.example", "shop.example", false},
      {"http://", "", false},
      {"http:///x", "", false},
  };
  for (const auto& c : cases) {
    // The url and host go into the failure message because these rows carry no line number.
    EXPECT_EQ(NamesHost(c.url, c.host), c.same) << c.url << " / " << c.host;
  }
}

// A non-empty Origin decides alone: an Origin from another host with a same-host Referer is still
// another site, and a same-host Origin outweighs a foreign Referer. The Referer counts only when
// Origin is empty. With both empty the request is taken as this site's. An empty Host leaves
// nothing to compare with, so any Origin is another site.
TEST(RequestOriginTest, TheOriginDecidesThenTheRefererAndAReplayHasNeither) {
  const struct {
    int line;
    const char *origin, *referer, *host;
    bool other;
  } cases[] = {
      {__LINE__, "", "", "shop.example", false},  // a command-line tool
      {__LINE__, "http://shop.example", "", "shop.example", false},
      {__LINE__, "", "http://shop.example/cgi-bin/tvrweb.exe", "shop.example", false},
      {__LINE__, "http://evil.example", "", "shop.example", true},
      {__LINE__, "", "http://evil.example/form.html", "shop.example", true},
      {__LINE__, "http://evil.example", "http://shop.example/", "shop.example", true},
      {__LINE__, "http://shop.example", "http://evil.example/", "shop.example", false},
      {__LINE__, "null", "", "shop.example", true},
      {__LINE__, "http://shop.example", "", "", true},  // nothing to compare with
  };
  // Every row runs twice, and with debug_mode set (a replay) no row may report another site, hence
  // c.other && !replay.
  for (bool replay : {false, true}) {
    for (const auto& c : cases) {
      testing::FakeSystem system;
      system.fake_environment = true;
      // The headers are given as CGI-style HTTP_ variables of the fake environment, which the
      // override puts in place until the end of this iteration.
      system.env = {{"HTTP_ORIGIN", c.origin}, {"HTTP_REFERER", c.referer}, {"HTTP_HOST", c.host}};
      platform::ScopedSystemOverride use(system);
      RequestState state;
      state.debug_mode = replay;
      const std::optional<std::string> other = OtherSiteOfRequest(state);
      EXPECT_EQ(other.has_value(), c.other && !replay) << c.line << (replay ? " replay" : "");
      if (other) {
        // The reported text is the Origin when its first character is non-zero, otherwise the
        // Referer.
        EXPECT_EQ(*other, *c.origin ? c.origin : c.referer) << c.line;
      }
    }
  }
}

// The list is split on blanks or commas, and one holding only separators allows any host, like an
// empty list. "[::1]:8080" matches "[::1]", so the port is cut after the closing bracket. A
// shorter name ("local"), a longer name that starts with an allowed one, an empty Host, and a bare
// ":8080" are all refused.
TEST(RequestOriginTest, AllowedHostsNamesHostsWithoutTheirPortsLetterCaseIgnored) {
  const struct {
    int line;
    const char *host, *allowed;
    bool taken;
  } cases[] = {
      {__LINE__, "evil.example:8181", "", true},  // no list: any host
      {__LINE__, "evil.example:8181", " , ", true},
      {__LINE__, "127.0.0.1:8080", "127.0.0.1 localhost", true},
      {__LINE__, "LOCALHOST", "127.0.0.1 localhost", true},
      {__LINE__, "shop.example:443", "a.example,shop.example", true},
      {__LINE__, "[::1]:8080", "[::1]", true},
      {__LINE__, "evil.example:8181", "127.0.0.1 localhost", false},
      {__LINE__, "localhost.evil.example", "localhost", false},
      {__LINE__, "local", "localhost", false},
      {__LINE__, "", "localhost", false},  // no Host header
      {__LINE__, ":8080", "localhost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HostAllowed(c.host, c.allowed), c.taken) << c.line;
}

// Sec-Fetch-Site values "cross-site" and "same-site" (any case) mark another site; without an
// Origin the header itself is reported. "same-origin" and "none" do not, but a foreign Origin
// still wins over them.
TEST(RequestOriginTest, SecFetchSiteNamesAnotherSiteWithOrWithoutAnOrigin) {
  const struct {
    int line;
    const char *fetch_site, *origin;
    const char* other;  // nullptr: the request is this site's
  } cases[] = {
      {__LINE__, "cross-site", "", "Sec-Fetch-Site: cross-site"},
      {__LINE__, "Same-Site", "http://shop.example", "http://shop.example"},
      {__LINE__, "same-origin", "http://shop.example", nullptr},
      {__LINE__, "none", "", nullptr},
      {__LINE__, "same-origin", "http://evil.example", "http://evil.example"},
  };
  for (const auto& c : cases) {
    testing::FakeSystem system;
    system.fake_environment = true;
    system.env = {{"HTTP_SEC_FETCH_SITE", c.fetch_site},
                  {"HTTP_ORIGIN", c.origin},
                  {"HTTP_HOST", "shop.example"}};
    platform::ScopedSystemOverride use(system);
    const std::optional<std::string> other = OtherSiteOfRequest(RequestState{});
    EXPECT_EQ(other.has_value(), c.other != nullptr) << c.line;
    // The c.other check keeps a null expectation from being compared when the has_value check
    // above has already failed.
    if (other && c.other) {
      EXPECT_EQ(*other, c.other) << c.line;
    }
  }
}

}  // namespace
}  // namespace tvr::gateway
