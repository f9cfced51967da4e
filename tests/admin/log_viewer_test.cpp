// The log viewer: the end of the activity or e-mail log, escaped, with its size; a log that is
// not there; the admin password.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "admin/maintenance_fixture.h"
#include "gateway/html_escape.h"

namespace tvr::admin::testing {
namespace {

using gateway::EscapeHtmlText;
using tvr::testing::WriteFile;
using namespace std::chrono_literals;

class LogViewerTest : public MaintenanceTest {
 protected:
  // Every line of the log (the activity log opens on its change lines alone).
  std::string ShowLog(const std::string& action, const std::string& proof) {
    return Post("", {{"Action", action}, {"AdminPassword", proof}, {"LogLines", "All"}});
  }
  std::string Show(const std::string& action) { return ShowLog(action, Setting("AdminPassword")); }
};

TEST_F(LogViewerTest, ShowsTheEndOfTheLogEscapedWithItsSize) {
  std::string log = "first line\r\n";
  while (log.size() < 100 * 1024) log += "2025-01-10 09:00:00  In LoadTab()\r\n";
  log += "2025-01-10 09:00:01  client <script>alert(1)</script> & co\r\n";
  WriteFile(DataDir() + "tulvar.log", log);

  const std::string page = Show("Show Log File");
  EXPECT_TRUE(Has(page, "<b>Activity Log</b>")) << page;
  EXPECT_TRUE(Has(page, DataDir() + "tulvar.log, " + std::to_string(log.size()) + " bytes."));
  EXPECT_TRUE(Has(page, "Showing its last"));
  EXPECT_TRUE(Has(page, "client &lt;script&gt;alert(1)&lt;/script&gt; &amp; co"));
  EXPECT_FALSE(Has(page, "<script>alert"));
  EXPECT_FALSE(Has(page, "first line"));
  EXPECT_LT(page.size(), 80u * 1024);

  // Another place (inside the system directory) and name for the activity log.
  ::mkdir((DataDir() + "logs").c_str(), 0755);
  SetSetting("LogFileLocation", DataDir() + "logs");
  SetSetting("LogFile", "admin.log");
  WriteFile(DataDir() + "logs/admin.log", "elsewhere\r\n");
  EXPECT_TRUE(Has(Show("Show Log File"), "<pre>elsewhere\r\n</pre>"));
}

// Log settings stored by hand (or by an older program) that name a file other than a log: the
// viewer never shows that file, and the activity log never appends to it but writes its default
// log, the system directory's tulvar.log.
TEST_F(LogViewerTest, LogSettingsNamingOtherFilesAreNotUsed) {
  SetSetting("HoursToHold", "48");  // so that Run Clean Cart runs and logs a line
  const std::string cgi_bin = dir_.File("cgi-bin"), etc = dir_.File("etc");
  WriteFile(etc + "/passwd", "root:x:0:0:root:/root:/bin/bash\n");
  // Where the setting names a file, where the activity log goes instead, and why.
  const struct {
    std::string location, name, file, log, why;
  } cases[] = {
      {"", "../../../../etc/passwd", "/etc/passwd", DataDir() + "tulvar.log",
       "\"LogFile\" has a directory part"},
      {DataDir(), "tulvar.ini", DataDir() + "tulvar.ini", DataDir() + "tulvar.log",
       "\"LogFile\" is not a log file name"},
      {DataDir(), "client.dbf", DataDir() + "client.dbf", DataDir() + "tulvar.log",
       "\"LogFile\" is not a log file name"},
      // The program's directory and every directory outside the system directory.
      {cgi_bin, "tulvar.log", cgi_bin + "/tulvar.log", DataDir() + "tulvar.log",
       "\"LogFileLocation\" is not the system directory or a directory inside it"},
      {etc, "passwd", etc + "/passwd", DataDir() + "tulvar.log",
       "\"LogFileLocation\" is not the system directory or a directory inside it"},
      {DataDir() + "../cgi-bin", "tulvar.log", cgi_bin + "/tulvar.log", DataDir() + "tulvar.log",
       "\"LogFileLocation\" is not the system directory or a directory inside it"},
      {dir_.File("missing"), "tulvar.log", dir_.File("missing/tulvar.log"),
       DataDir() + "tulvar.log", "\"LogFileLocation\" is not an existing directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location + " + " + c.name);
    SetSetting("LogFileLocation", c.location);
    SetSetting("LogFile", c.name);
    const std::string before = tvr::testing::ReadFile(c.file);
    const std::string page = Show("Show Log File");
    EXPECT_TRUE(Has(page, EscapeHtmlText("The setting " + c.why))) << page;
    EXPECT_FALSE(Has(page, "File " + c.file)) << page;
    EXPECT_FALSE(Has(page, "root:x:0:0")) << page;
    EXPECT_FALSE(Has(page, "AdminPassword=")) << page;
    EXPECT_TRUE(Has(page, c.log)) << page;

    ::unlink(c.log.c_str());
    EXPECT_TRUE(Has(AdminPost({{"Action", "Run Clean Cart"}}), "Clean Cart Complete"));
    EXPECT_EQ(tvr::testing::ReadFile(c.file), before) << "the log wrote into " << c.file;
    EXPECT_TRUE(Has(tvr::testing::ReadFile(c.log), "Clean Cart: "));
  }
  // The e-mail log's name is fixed; only its directory is a setting.
  const std::string page = Show("Show E-mail Log");
  EXPECT_TRUE(Has(page, EscapeHtmlText("The setting \"LogFileLocation\" is not"))) << page;
  EXPECT_FALSE(Has(page, "LogFile\" is not a log")) << page;
  EXPECT_TRUE(Has(page, DataDir() + "email.log")) << page;
}

// A log name that is a link to another file, a second name of one (hard link), a FIFO or a
// directory: the viewer shows nothing of it and says why, the activity log writes nothing through
// it, and neither waits for the other end of a FIFO.
TEST_F(LogViewerTest, LinksFifosAndDirectoriesAreNeverLogs) {
  SetSetting("HoursToHold", "48");  // so that Run Clean Cart runs and logs a line
  const std::string secret = dir_.File("etc/secret.txt");
  WriteFile(secret, "root:x:0:0 the secret\r\n");
  const std::string log = DataDir() + "tulvar.log";
  const struct {
    const char* what;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"link to the settings file", [&] { ASSERT_EQ(::symlink(Ini().c_str(), log.c_str()), 0); },
       "is a symbolic link"},
      {"link to /etc/passwd", [&] { ASSERT_EQ(::symlink("/etc/passwd", log.c_str()), 0); },
       "is a symbolic link"},
      {"link to nothing", [&] { ASSERT_EQ(::symlink(dir_.File("none").c_str(), log.c_str()), 0); },
       "is a symbolic link"},
      {"hard link", [&] { ASSERT_EQ(::link(secret.c_str(), log.c_str()), 0); },
       "is a second name (hard link) of another file"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0660), 0); }, "is a FIFO or a device"},
      {"directory", [&] { ASSERT_EQ(::mkdir(log.c_str(), 0755), 0); }, "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    c.make();
    // A request stuck on the FIFO is let go after a while (by opening its other end), and fails.
    std::atomic<bool> done = false, rescued = false;
    std::thread watchdog([&] {
      for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(50ms);
      if (done) return;
      rescued = true;
      const int fd = ::open(log.c_str(), O_RDWR | O_NONBLOCK);
      std::this_thread::sleep_for(2s);
      if (fd >= 0) ::close(fd);
    });
    const std::string page = Show("Show Log File");
    const std::string cleaned = AdminPost({{"Action", "Run Clean Cart"}});
    done = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "a request waited for the other end of the FIFO";
    EXPECT_TRUE(Has(page, EscapeHtmlText(log + " " + c.why))) << page;
    EXPECT_FALSE(Has(page, "root:")) << page;
    EXPECT_FALSE(Has(page, "AdminPassword=")) << page;
    EXPECT_TRUE(Has(cleaned, "Clean Cart Complete")) << cleaned;
    EXPECT_FALSE(Has(tvr::testing::ReadFile(Ini()), "Clean Cart: "));
    EXPECT_EQ(tvr::testing::ReadFile(secret), "root:x:0:0 the secret\r\n");
    std::filesystem::remove(log);
  }
}

TEST_F(LogViewerTest, SaysWhenALogIsNotThere) {
  std::string page = Show("Show E-mail Log");
  EXPECT_TRUE(Has(page, "The E-mail Log " + DataDir() + "email.log does not exist.")) << page;

  WriteFile(DataDir() + "email.log", "sent order 1000 to <shop@example.com>\r\n");
  page = Show("Show E-mail Log");
  EXPECT_TRUE(Has(page, "sent order 1000 to &lt;shop@example.com&gt;")) << page;
}

TEST_F(LogViewerTest, ShowsNothingWithoutTheAdminPassword) {
  WriteFile(DataDir() + "tulvar.log", "secret line\r\n");
  for (const char* action : {"Show Log File", "Show E-mail Log"}) {
    for (const std::string& proof : {std::string(), Encoded("acme1")}) {
      const std::string page = ShowLog(action, proof);
      EXPECT_TRUE(Has(page, "Enter Admin Password")) << action;
      EXPECT_FALSE(Has(page, "secret line"));
      EXPECT_FALSE(Has(page, "Log</b>"));
    }
  }
}

}  // namespace
}  // namespace tvr::admin::testing
