// What `-o FILE` and standard output do with the file a user names, and with failures.
#include "cli_support.h"

#include <sys/sysmacros.h>

namespace kelvora {
namespace {

const char kJob[] = "#verbose false\n#runs 5\n#random_seed 3\n#data\n1 20 20\n2 30 10\n3 38 2\n4 40 0\n";

struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// The results written alone to standard output: what every file should hold.
class OutputFileTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    Write("a.job", kJob);
    ASSERT_EQ(Shell("$K a.job > expected").status, 0);
    expected_ = Slurp(Path("expected"));
    ASSERT_NE(expected_.find("#est\n"), std::string::npos);
  }
  std::string expected_;
};

TEST_F(OutputFileTest, FileKeepsWhatItIs) {
  // An existing file of mode 600 with a second hard link, reached through a symbolic link.
  Write("target", "old");
  chmod(Path("target").c_str(), 0600);
  ASSERT_EQ(link(Path("target").c_str(), Path("other_link").c_str()), 0);
  ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
  ASSERT_EQ(Shell("$K -o link a.job").status, 0);
  EXPECT_TRUE(S_ISLNK(StatOf(Path("link")).st_mode));
  EXPECT_EQ(StatOf(Path("target")).st_mode & 07777, 0600u);
  EXPECT_EQ(StatOf(Path("target")).st_ino, StatOf(Path("other_link")).st_ino);
  EXPECT_EQ(Slurp(Path("target")), expected_);
  EXPECT_EQ(Slurp(Path("other_link")), expected_);

  // A file with one link is replaced whole, keeping its mode (umask notwithstanding).
  Write("single", "old");
  chmod(Path("single").c_str(), 0640);
  ASSERT_EQ(Shell("umask 077; $K -o single a.job").status, 0);
  EXPECT_EQ(StatOf(Path("single")).st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(Path("single")), expected_);

  // A dangling link gets its target created.
  ASSERT_EQ(symlink("made/by/link", Path("dangling").c_str()), 0);
  mkdir(Path("made").c_str(), 0755);
  mkdir(Path("made/by").c_str(), 0755);
  ASSERT_EQ(Shell("$K -o dangling a.job").status, 0);
  EXPECT_TRUE(S_ISLNK(StatOf(Path("dangling")).st_mode));
  EXPECT_EQ(Slurp(Path("made/by/link")), expected_);

  // A FIFO is written directly, to whoever reads it; a device (a null device of our own, where
  // we may make one) stays the device it is.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const Proc fifo = Shell("cat fifo > from_fifo & $K -o fifo a.job; wait");
  ASSERT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(Slurp(Path("from_fifo")), expected_);
  EXPECT_TRUE(S_ISFIFO(StatOf(Path("fifo")).st_mode));
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    ASSERT_EQ(Shell("$K -o null a.job").status, 0);
    EXPECT_TRUE(S_ISCHR(StatOf(Path("null")).st_mode));
  }

  const Proc listing = Shell("ls -a");
  EXPECT_EQ(listing.out.find(".tmp."), std::string::npos) << listing.out;
}

TEST_F(OutputFileTest, FailedWritesExitOneWithTheReason) {
  mkdir(Path("folder").c_str(), 0755);
  struct Row {
    const char* command;
    const char* message;
  } rows[] = {
      {"$K a.job > /dev/full", "cannot write standard output: No space left on device"},
      {"$K -o /dev/full a.job", "cannot write \"/dev/full\": No space left on device"},
      {"$K -o folder a.job", "cannot write \"folder\": not a regular file, device or FIFO"},
      {"$K -o missing/out a.job", "cannot write \"missing/out\": No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const Proc r = Shell(row.command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kelvora: error: ") + row.message + "\n");
  }
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/full").st_mode));
}

TEST_F(OutputFileTest, SignalWhileWritingRemovesTheTemporaryFile) {
  // Past the file-size limit the kernel sends SIGXFSZ in the middle of the write.
  Write("out", "old");
  const Proc r = Shell("ulimit -f 1; $K -e '#runs 200' -o out a.job");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(Slurp(Path("out")), "old");
  const Proc listing = Shell("ls -a");
  EXPECT_EQ(listing.out.find(".tmp."), std::string::npos) << listing.out;
}

TEST_F(OutputFileTest, LongFormatsArePrintedWhole) {
  const Proc r = Shell("$K -e '#write_format %.60e' a.job > long.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto results = ReadResults(Path("long.txt"));
  ASSERT_EQ(results.at("EST").size(), 4u);
  EXPECT_EQ(results.at("EST")[2], 0.5) << "gamma of a two-interval job";
  EXPECT_NE(Slurp(Path("long.txt")).find("5.000000000000000000000000000000000000000000000000000000000000e-01"),
            std::string::npos);
}

}  // namespace
}  // namespace kelvora
