/*
 * Checks the queue settings file code: ParseQueueText over a table of texts, the limit on how much
 * of a text it reads, the exact text QueueFileText produces, and, in a temporary folder, reading,
 * replacing and failing to write a file. The tables pin down the fallback rules: a damaged text
 * and a missing file both give the numbers 30, 20 and 10, while an empty text is kEmpty with
 * value-initialized numbers. The file tests lean on the fixture's fresh folder and on reading back
 * the raw bytes.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/QueueFile.h"

namespace {

using State = QueueFileContents::State;

// In the rows, the first occurrence of a key wins, a key that is absent reads 0, and any bad value
// or unknown content marks the whole text damaged with the default numbers rather than keeping the
// good keys.
TEST(QueueFile, ParsesTextAsTable) {
  struct Case {
    const char* name;
    std::string text;
    State state;
    QueueNumbers numbers;
  } cases[] = {
      {"the written form", QueueFileText({45, 25, 5}), State::kRead, {45, 25, 5}},
      {"LF only, other order", "LOW THRESHOLD=1\nMAX=3\nHIGH THRESHOLD=2\n", State::kRead, {3, 2, 1}},
      {"a missing key reads 0", "MAX=40\r\n", State::kRead, {40, 0, 0}},
      {"negative and blanks", "MAX= -5 \r\nHIGH THRESHOLD=+7\r\nLOW THRESHOLD=0", State::kRead, {-5, 7, 0}},
      {"first occurrence wins", "MAX=1\r\nMAX=2\r\n", State::kRead, {1, 0, 0}},
      {"runs of separators", "MAX==\r\n\r\n12\r\n", State::kRead, {12, 0, 0}},
      {"empty", "", State::kEmpty, {}},
      {"no known key", "FOO=1\r\nBAR=2\r\n", State::kDamaged, {30, 20, 10}},
      {"only separators", "\r\n\r\n==", State::kDamaged, {30, 20, 10}},
      {"key without value", "MAX", State::kDamaged, {30, 20, 10}},
      {"not a number", "MAX=thirty\r\nHIGH THRESHOLD=20\r\n", State::kDamaged, {30, 20, 10}},
      {"digits then garbage", "MAX=30x\r\n", State::kDamaged, {30, 20, 10}},
      {"beyond int", "MAX=99999999999\r\n", State::kDamaged, {30, 20, 10}},
      {"binary", std::string("MAX=3\0\x01\xff", 8), State::kDamaged, {30, 20, 10}},
      {"non-ASCII", "MAX=3\r\nHIGH THRESHOLD=\xc3\xa9\r\n", State::kDamaged, {30, 20, 10}},
  };
  for (const Case& c : cases) {
    // The text goes in as a pointer and a length, so the "binary" row's bytes after its NUL are
    // parsed too; std::string(..., 8) keeps all eight bytes.
    const QueueFileContents got = ParseQueueText(c.text.data(), c.text.size());
    EXPECT_EQ(got.state, c.state) << c.name;
    EXPECT_EQ(got.numbers, c.numbers) << c.name;
  }
}

TEST(QueueFile, ReadsOnlyTheFirstKilobyte) {
  // A key beyond the first 1024 bytes is not seen.
  std::string text = "MAX=7\r\n" + std::string(1100, '\n') + "LOW THRESHOLD=3\r\n";
  // The second key begins at byte 7 + 1100 = 1107, past the first 1024 bytes, so only MAX is read
  // and LOW THRESHOLD keeps 0.
  const QueueFileContents got = ParseQueueText(text.data(), text.size());
  EXPECT_EQ(got.state, State::kRead);
  EXPECT_EQ(got.numbers, (QueueNumbers{7, 0, 0}));
}

TEST(QueueFile, TextIsTheSevenLines) {
  // Every line ends in CRLF, and the four size lines are always written as 0 whatever the numbers
  // are.
  EXPECT_EQ(QueueFileText({30, 20, 10}),
            "MAX=30\r\nHIGH THRESHOLD=20\r\nLOW THRESHOLD=10\r\nANALOG WIDTH=0\r\nANALOG HEIGHT=0\r\n"
            "DIGITAL WIDTH=0\r\nDIGITAL HEIGHT=0\r\n");
}

// Each test gets a fresh folder from mkdtemp, removed with everything in it by TearDown; path_
// names a file in it that no test has created yet.
class QueueFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/queuefile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/queue.ini";
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Contents() const {
    // Opened in binary so the CRLF line ends are compared byte for byte.
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, path_;
};

TEST_F(QueueFileOnDisk, MissingFileReadsDefaults) {
  const QueueFileContents got = ReadQueueFile(path_);
  EXPECT_EQ(got.state, State::kMissing);
  EXPECT_EQ(got.numbers, (QueueNumbers{30, 20, 10}));
}

TEST_F(QueueFileOnDisk, WriteReplacesTheFileAndReadsBack) {
  { std::ofstream(path_) << "MAX=1\r\nsomething much longer than the new text will be\r\n"; }
  ASSERT_TRUE(WriteQueueFile(path_, {50, 40, 30}));
  EXPECT_EQ(Contents(), QueueFileText({50, 40, 30}));
  EXPECT_EQ(ReadQueueFile(path_).numbers, (QueueNumbers{50, 40, 30}));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // Only the permission bits are compared, so the file type bits in st_mode do not matter.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(QueueFileOnDisk, FailedWriteKeepsTheOldFile) {
  { std::ofstream(path_) << QueueFileText({1, 2, 3}); }
  // Writes beyond 16 bytes fail (also for root, who ignores permissions).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // test process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteQueueFile(path_, {50, 40, 30});
  // The limit and the handler are restored before the checks, so a failing EXPECT cannot leave
  // later tests limited to 16 bytes.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  // The old text is still there in full, so a failed write must not touch the existing file.
  EXPECT_EQ(Contents(), QueueFileText({1, 2, 3}));
  // No temporary file is left behind.
  EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(QueueFileOnDisk, WriteIntoMissingFolderFails) {
  // No folder is created for the file, so the write fails because its folder does not exist.
  EXPECT_FALSE(WriteQueueFile(dir_ + "/absent/queue.ini", {50, 40, 30}));
}

}  // namespace
