// The tags kept up to date with what other programs do to a table: a row another program is
// still appending (docs/locking.md) is not taken in before its writer is done; a table packed
// and grown again is seen and its tags rebuilt; the temporary files of a tag build whose
// process died are removed; a tag that cannot be brought up to date is read without.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal/ndx_index.h"
#include "engine/query_translator.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "support/db_test_support.h"

namespace tvr::engine {
namespace {

using Records = std::vector<std::uint32_t>;

const FIELD4INFO kFields[] = {{"CODE", 'C', 6, 0}, {"NEW", 'L', 1, 0},   {"DAY", 'D', 8, 0},
                              {"TIME", 'C', 5, 0}, {"NOTE", 'C', 10, 0}, {nullptr, 0, 0, 0}};
const TAG4INFO kTags[] = {{"codenew", "code+IIF(New,\"T\",\"F\")"},
                          {"codeday", "CODE + IIF(DELETED(),\"*\",\" \") + DTOS(day) + time"},
                          {nullptr, nullptr}};

void Set(DATA4* t, const char* column, const std::string& text) {
  f4assignNVB(d4field(t, column), text.data(), static_cast<unsigned>(text.size()));
}

// Row i: client A for even i, B for odd; new; a day of January 2025 and a time that tell the
// rows apart.
void Add(DATA4* t, int i) {
  ASSERT_EQ(d4appendStartVB(t, 0), 0);
  d4blank(t);
  Set(t, "code", i % 2 == 0 ? "A" : "B");
  Set(t, "new", "T");
  Set(t, "day", "202501" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1));
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", i / 60 % 24, i % 60);
  Set(t, "time", time);
  ASSERT_EQ(d4append(t), 0);
}

Records Prefix(DATA4* t, const char* tag, const std::string& prefix, int* status = nullptr) {
  Records records;
  const int got =
      t4prefixRecords(d4tag(t, tag), prefix.data(), static_cast<unsigned>(prefix.size()), &records);
  if (status != nullptr) *status = got;
  return records;
}

// What the tags of client A should give, from the rows themselves: its new orders in record
// order, and its live orders in date and time order.
struct ClientRows {
  Records fresh, live;
  bool operator==(const ClientRows&) const = default;
};
ClientRows FromTags(DATA4* t) {
  return {Prefix(t, "codenew", "A     T"), Prefix(t, "codeday", "A      ")};
}
ClientRows FromRows(DATA4* t) {
  ClientRows rows;
  std::vector<std::pair<std::string, std::uint32_t>> live;
  for (long r = 1; r <= d4recCountDo(t); ++r) {
    d4go(t, r);
    if (testing::FieldText(t, "code") != "A") continue;
    if (testing::FieldText(t, "new") == "T") rows.fresh.push_back(static_cast<std::uint32_t>(r));
    if (!d4deleted(t)) {
      live.emplace_back(testing::FieldText(t, "day") + testing::FieldText(t, "time"), r);
    }
  }
  std::sort(live.begin(), live.end());
  for (const auto& entry : live) rows.live.push_back(entry.second);
  return rows;
}

std::ostream& operator<<(std::ostream& out, const ClientRows& rows) {
  out << "new:";
  for (auto r : rows.fresh) out << ' ' << r;
  out << " live:";
  for (auto r : rows.live) out << ' ' << r;
  return out;
}

class PeerProgramsTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("orders.dbf"); }
  std::string TagPath(const char* tag) const {
    return dir_.File(std::string("orders_") + tag + ".ndx");
  }
  // The table with `rows` rows and its tags, closed.
  void Create(int rows) {
    testing::Engine engine = testing::NewEngine();
    DATA4* t = d4create(engine.get(), Path().c_str(), kFields, kTags);
    ASSERT_NE(t, nullptr);
    for (int i = 1; i <= rows; ++i) Add(t, i);
  }
  DATA4* Open() {
    DATA4* t = d4open(engine_.get(), Path().c_str());
    EXPECT_NE(t, nullptr);
    return t;
  }

  testing::ScratchDir dir_;
  testing::Engine engine_ = testing::NewEngine();
};

// Another program appends a row by the documented steps while a page reads the tags: the row
// lies within the count, flagged deleted, until its writer is done. The page must neither take
// it in with that flag nor stamp the tags past it.
TEST_F(PeerProgramsTest, ARowAnotherProgramIsStillAppendingIsTakenInOnceItsWriterIsDone) {
  Create(6);
  DATA4* t = Open();
  EXPECT_EQ(FromTags(t), FromRows(t));
  const std::string command = testing::ShellQuote(testing::BuiltProgram("peer_append_tool")) + " " +
                              testing::ShellQuote(Path()) +
                              " 600 code=A new=T day=20250301 time=12:00";
  FILE* peer = ::popen(command.c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
  EXPECT_STREQ(line, "appending 7\n");
  // Read while the writer holds the append lock with row 7 still flagged deleted.
  const ClientRows during = FromTags(t);
  EXPECT_EQ(::pclose(peer), 0);
  const ClientRows want{{2, 4, 6, 7}, {2, 4, 6, 7}};
  // Either the read waited for the writer, or it left row 7 for the next read.
  if (during.live.size() == 3) {
    EXPECT_EQ(during, (ClientRows{{2, 4, 6}, {2, 4, 6}}));
  } else {
    EXPECT_EQ(during, want);
  }
  EXPECT_EQ(FromTags(t), want);
  EXPECT_EQ(FromRows(t), want);
}

// A program that keeps no tags packs the table (rows marked deleted go, the rows after them
// move up) and then appends more rows than it removed: the stamp's count alone would take the
// tags for merely behind.
TEST_F(PeerProgramsTest, ATablePackedAndGrownPastTheStampIsSeenAndItsTagsRebuilt) {
  Create(40);
  {
    DATA4* t = Open();
    for (long r : {2L, 3L, 8L, 9L, 10L, 21L}) {
      d4go(t, r);
      d4delete(t);
    }
    d4go(t, 1);
    d4close(t);
  }
  testing::RunPython(
      "import sys, dbf, datetime\n"
      "t = dbf.Table(sys.argv[1])\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.pack()\n"
      "for i in range(12):\n"
      "    t.append({'code': 'A', 'new': True, 'day': datetime.date(2025, 2, i + 1),\n"
      "              'time': '10:%02d' % i})\n"
      "t.close()\n",
      {Path()});
  DATA4* t = Open();
  ASSERT_EQ(d4recCountDo(t), 46);
  const ClientRows rows = FromRows(t);
  EXPECT_EQ(rows.fresh.size(), 17u + 12u);
  EXPECT_EQ(FromTags(t), rows);
  // Row 46 as another program changed it in place: the stamp's digest of it no longer holds,
  // so the tags are rebuilt and see its new key too.
  d4close(t);
  testing::RunPython(
      "import sys, dbf\n"
      "t = dbf.Table(sys.argv[1])\n"
      "t.open(dbf.READ_WRITE)\n"
      "with t[45] as r:\n"
      "    r.code = 'B'\n"
      "t.close()\n",
      {Path()});
  t = Open();
  EXPECT_EQ(FromTags(t), FromRows(t));
}

// This program's own change of the last row restamps the tags, so the next process finds them
// up to date instead of rebuilding them; a file without a digest is taken at its count.
TEST_F(PeerProgramsTest, ItsOwnChangeOfTheLastRowLeavesTheTagsUpToDate) {
  Create(5);
  DATA4* t = Open();
  d4go(t, 5);
  Set(t, "note", "called");  // no key changes, but the row's digest
  d4go(t, 1);
  d4close(t);
  struct stat before {};
  ASSERT_EQ(::stat(TagPath("codeday").c_str(), &before), 0);
  t = Open();
  EXPECT_EQ(FromTags(t), FromRows(t));
  struct stat after {};
  ASSERT_EQ(::stat(TagPath("codeday").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "rebuilt";

  // A stamp of an older engine: the count without a digest.
  d4close(t);
  ASSERT_EQ(::stat(TagPath("codenew").c_str(), &before), 0);
  NdxIndex::Open(TagPath("codenew"), true)->WriteStamp(5, 0);
  t = Open();
  EXPECT_EQ(FromTags(t), FromRows(t));
  ASSERT_EQ(::stat(TagPath("codenew").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "rebuilt";
}

// The process id of a process that ran and is gone.
int EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(PeerProgramsTest, TemporaryTagFilesOfAProcessThatDiedAreRemovedByTheNextWriter) {
  Create(3);
  const std::string dead = TagPath("codenew") + ".tmp." + std::to_string(EndedProcess());
  const std::string dead_other_tag = TagPath("gone") + ".tmp." + std::to_string(EndedProcess());
  const std::string running = TagPath("codeday") + ".tmp." + std::to_string(::getppid());
  const std::string not_a_tag = dir_.File("notes.txt.tmp." + std::to_string(EndedProcess()));
  for (const std::string& file : {dead, dead_other_tag, running, not_a_tag}) {
    tvr::testing::WriteFile(file, std::string(4096, 'x'));
  }
  // A page that only reads leaves them.
  DATA4* t = Open();
  EXPECT_EQ(FromTags(t), FromRows(t));
  EXPECT_TRUE(std::filesystem::exists(dead));
  // The next append removes those of the table's tags whose process ended.
  Add(t, 4);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(dead_other_tag));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(not_a_tag));
  // And so does a reindex.
  tvr::testing::WriteFile(dead, "x");
  ASSERT_EQ(d4reindex(t), 0);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_EQ(FromTags(t), FromRows(t));
}

// A tag left dirty (a writer stopped by a full disk) while the disk stays full: the rebuild
// fails, and the reads go on without the tag, giving the same rows.
TEST_F(PeerProgramsTest, ATagThatCannotBeRebuiltIsReadWithout) {
  Create(8);
  NdxIndex::Open(TagPath("codeday"), true)->WriteStamp(NdxIndex::kDirtyStamp);
  platform::InjectWriteFailureForTesting(1, ENOSPC, true);
  try {
    DATA4* t = Open();
    ASSERT_NE(t, nullptr);
    int status = 0;
    Prefix(t, "codeday", "A      ", &status);
    EXPECT_NE(status, 0);  // the caller reads the rows instead
    DBF dbf(engine_.get());
    dbf.DatabaseDir = dir_.path() + "/";
    CBRecordset rs = dbf.OpenRecordset("select * from orders where code = \"A\"");
    int found = 0;
    for (; !rs.Eof(); rs.MoveNext()) ++found;
    EXPECT_EQ(found, 4);
    rs.DBClose();
    // A change needs the tags, and fails naming the full disk.
    try {
      Add(t, 9);
      ADD_FAILURE() << "appended on a full disk";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), err::kDiskFull) << f.description();
    }
  } catch (const Failure& f) {
    ADD_FAILURE() << f.number() << " " << f.description();
  }
  platform::InjectWriteFailureForTesting(0, 0);
  DATA4* t = Open();
  EXPECT_EQ(FromTags(t), FromRows(t));
  EXPECT_EQ(d4recCountDo(t), 8);
  d4close(t);

  // A tag the engine keeps for the table, missing, on a full disk: opened without it.
  std::filesystem::remove(TagPath("codenew"));
  testing::Engine keeping = testing::NewEngine();
  ASSERT_EQ(code4tagsKeep(keeping.get(), "orders", kTags), 0);
  platform::InjectWriteFailureForTesting(1, ENOSPC, true);
  try {
    t = d4open(keeping.get(), Path().c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(d4tag(t, "codenew"), nullptr);
    EXPECT_EQ(d4recCountDo(t), 8);
  } catch (const Failure& f) {
    ADD_FAILURE() << f.number() << " " << f.description();
  }
  platform::InjectWriteFailureForTesting(0, 0);
  EXPECT_FALSE(std::filesystem::exists(TagPath("codenew")));
}

}  // namespace
}  // namespace tvr::engine
