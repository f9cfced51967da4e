// The reindex (path "/Reindex" and Action "Reindex Cart Databases", no password): one run of the
// cart program at a time and at most one a minute; a request that finds one running waits for
// it and reports completion without running the program again; a run that fails ends on the
// error page.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "admin/admin_cgi_fixture.h"
#include "platform/file.h"
#include "plus/cart_reindex.h"

namespace tvr::admin::testing {
namespace {

using tvr::testing::ReadFile;
using tvr::testing::WriteFile;

class ReindexTest : public AdminCgiTest {
 protected:
  ReindexTest() {
    SetAdminPassword("admin");
    // A cart program that counts its runs and holds on until the test releases it (at most
    // 20 seconds).
    const std::string cart = DataDir() + "cart.exe";
    WriteFile(cart,
              "#!/bin/sh\necho run >> runs.txt\n"
              "i=0; while [ ! -e release ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
    ::chmod(cart.c_str(), 0750);
  }
  int Runs() {
    const std::string runs = ReadFile(DataDir() + "runs.txt");
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // How many lock requests wait on the reindex lock file (the kernel's list of locks marks a
  // waiting one with "->").
  int WaitersOnTheLock() {
    struct stat st;
    if (::stat((DataDir() + "reindex.lock").c_str(), &st) != 0) return 0;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::istringstream locks(ReadFile("/proc/locks"));
    int waiting = 0;
    for (std::string line; std::getline(locks, line);) {
      if (Has(line, "->") && Has(line, inode)) ++waiting;
    }
    return waiting;
  }
  // Makes the last run look two minutes old.
  void AgeLastRun() {
    WriteFile(DataDir() + std::string(plus::kReindexLockFile),
              "finished " + std::to_string(std::time(nullptr) - 120) + "\n");
  }
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
  }
};

TEST_F(ReindexTest, RequestsThatFindAReindexRunningWaitForItInsteadOfRunningAnother) {
  struct Request {
    std::string path;
    Form form;
    std::string expected;
    std::string page;
    std::atomic<bool> done{false};
  };
  std::vector<Request> requests(4);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (i % 2 == 0) {
      requests[i].path = "/Reindex";
      requests[i].expected = "Reindex Complete.<p>";
    } else {
      requests[i].path = "/LoadTab";
      requests[i].form = {{"Action", "Reindex Cart Databases"},
                          {"AdminPassword", Setting("AdminPassword")}};
      requests[i].expected = "-- Reindex Complete --";
    }
  }
  std::vector<std::thread> threads;
  auto start = [&](Request& r) {
    threads.emplace_back([this, &r] {
      r.page = Post(r.path, r.form);
      r.done = true;
    });
  };

  // The first request runs the cart program; the others arrive while it runs.
  start(requests[0]);
  ASSERT_TRUE(WaitFor([&] { return Runs() == 1; })) << "the cart program did not start";
  for (std::size_t i = 1; i < requests.size(); ++i) start(requests[i]);
  EXPECT_TRUE(WaitFor([&] { return WaitersOnTheLock() == 3; }))
      << "the other requests did not wait for the running reindex";
  for (const Request& r : requests) EXPECT_FALSE(r.done) << "did not wait for the running one";

  WriteFile(DataDir() + "release", "");
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Runs(), 1) << "a second reindex ran beside the first";
  for (const Request& r : requests) EXPECT_TRUE(Has(r.page, r.expected)) << r.page;

  // A minute after it has ended, the next reindex runs the program again.
  AgeLastRun();
  EXPECT_TRUE(Has(Post("/Reindex", {}), "Reindex Complete."));
  EXPECT_EQ(Runs(), 2);
}

TEST_F(ReindexTest, AReindexWithinAMinuteOfTheLastOneIsNotRunAgain) {
  WriteFile(DataDir() + "release", "");
  std::string page = Post("/Reindex", {});
  EXPECT_TRUE(Has(page, "Reindex Complete.<p>")) << page;
  EXPECT_FALSE(Has(page, "last reindexed"));
  EXPECT_EQ(Runs(), 1);
  // However many follow within the minute, by either way in: the page says when it last ran.
  for (int i = 0; i < 3; ++i) {
    page = Post("/Reindex", {});
    EXPECT_TRUE(Has(page, "The cart databases were last reindexed at ")) << page;
    page = Post("/LoadTab", {{"Action", "Reindex Cart Databases"},
                             {"AdminPassword", Setting("AdminPassword")}});
    EXPECT_TRUE(Has(page, "-- Reindex Complete -- The cart databases were last reindexed at "))
        << page;
  }
  EXPECT_EQ(Runs(), 1);
  AgeLastRun();
  EXPECT_FALSE(Has(Post("/Reindex", {}), "last reindexed"));
  EXPECT_EQ(Runs(), 2);
}

// A cart program that fails is reported on the error page and in the log, never as completion.
TEST_F(ReindexTest, AFailedRunEndsOnTheErrorPageAndIsLoggedAsAFailure) {
  SetSetting("Log", "1");
  const struct {
    int line;
    const char* program;  // nullptr: no cart program at all
    std::string failure;
  } cases[] = {
      {__LINE__, "#!/bin/sh\necho run >> runs.txt\nexit 1\n", "ended with exit status 1"},
      {__LINE__, "#!/bin/sh\necho run >> runs.txt\nkill -9 $$\n", "was ended by signal 9"},
      {__LINE__, nullptr, "could not be started (File not found)"},
  };
  for (const auto& c : cases) {
    const std::string cart = DataDir() + "cart.exe";
    ::unlink(cart.c_str());
    if (c.program != nullptr) {
      WriteFile(cart, c.program);
      ::chmod(cart.c_str(), 0750);
    }
    for (const std::string path : {"/Reindex", ""}) {
      AgeLastRun();
      const Form form = path.empty() ? Form{{"Action", "Reindex Cart Databases"}} : Form{};
      const std::string page = Post(path, form);
      EXPECT_TRUE(Has(page, "Reindex failed: the cart program " + c.failure)) << c.line << page;
      EXPECT_FALSE(Has(page, "Reindex Complete")) << c.line;
    }
    const std::string log = ReadFile(DataDir() + "tulvar.log");
    EXPECT_TRUE(Has(log, "reindex failed: the cart program " + c.failure)) << c.line << log;
    EXPECT_FALSE(Has(log, "tables reindexed")) << c.line;
  }
}

// A cart program still running after the wait is reported, and keeps the reindex lock until it
// ends: no second one runs beside it, however long it takes.
TEST_F(ReindexTest, AProgramStillRunningAfterTheWaitKeepsTheLockUntilItEnds) {
  const std::string cart = DataDir() + "cart.exe";
  WriteFile(cart,
            // (standard error closed: the test reads the request's to its end)
            "#!/bin/sh\nexec 2>&-\necho run >> runs.txt\n"
            "i=0; while [ ! -e release ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
  const std::string page = Post("/Reindex", {});  // about 25.5 seconds
  EXPECT_TRUE(Has(page, "Reindex failed: the cart program was still running after 25.5 seconds"))
      << page;
  auto lock_free = [&] {
    platform::File lock(DataDir() + "reindex.lock", platform::File::Mode::kReadWrite);
    return lock.TryLockExclusive(0, 1);
  };
  EXPECT_FALSE(lock_free()) << "the lock went with the request";
  WriteFile(DataDir() + "release", "");
  EXPECT_TRUE(WaitFor(lock_free)) << "the lock outlived the program";
  // The run counts as finished when the lock came free.
  EXPECT_TRUE(Has(Post("/Reindex", {}), "last reindexed"));
  EXPECT_EQ(Runs(), 1);
}

}  // namespace
}  // namespace tvr::admin::testing
