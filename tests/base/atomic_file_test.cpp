#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;

// Bytes a text reader would stumble over: a NUL, a lone CR, no final newline.
constexpr char old_bytes[] = "first line\r\nsecond\0line\rlast";
const std::string old_content(old_bytes, sizeof old_bytes - 1);

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorven-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  // Every name in the folder and in the folders below it.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      found.insert(fs::relative(entry.path(), folder).string());
    }
    return found;
  }

  fs::path folder;
};

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// write_file_atomically in a child process whose files may grow to at most
// size_limit bytes, with SIGXFSZ ignored so that a write past it fails as on
// a full disk: the diagnostic's message, or "" on success.
std::string write_in_child(const fs::path& target, const std::string& bytes, rlim_t size_limit) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const rlimit limit{size_limit, size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    const auto failed = write_file_atomically(target, bytes);
    const std::string message = failed ? failed->message : "";
    const bool sent = ::write(pipe_ends[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return message;
}

// Each failure leaves what was there byte for byte and no temporary file.
// The tests run as root, whom permission bits do not stop, so every failure
// here is one the file system itself refuses.
TEST_F(AtomicFileTest, AFailedWriteLeavesEverythingAsItWas) {
  put(folder / "plain", old_content);
  put(folder / "kept.txt", old_content);
  fs::create_directory(folder / "taken.txt");
  put(folder / "taken.txt" / "inside", old_content);
  const std::set<std::string> before = names();
  const struct {
    const char* name;
    fs::path target;
    rlim_t size_limit;
    std::string says;
  } cases[] = {
      {"a file where the folder should be", folder / "plain" / "new.txt", RLIM_INFINITY,
       "cannot write in " + (folder / "plain").string() + ": Not a directory"},
      {"a folder where the file should be", folder / "taken.txt", RLIM_INFINITY,
       "cannot write " + (folder / "taken.txt").string() + ": Is a directory"},
      {"a disk that fills up", folder / "kept.txt", 1000,
       "cannot write " + (folder / "kept.txt").string() + ": File too large"},
      {"no folder at all", folder / "gone" / "new.txt", RLIM_INFINITY,
       "cannot write in " + (folder / "gone").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_in_child(c.target, std::string(4096, 'x'), c.size_limit), c.says);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read(folder / "plain"), old_content);
    EXPECT_EQ(read(folder / "kept.txt"), old_content);
    EXPECT_EQ(read(folder / "taken.txt" / "inside"), old_content);
  }
}

TEST_F(AtomicFileTest, ASuccessfulWriteReplacesTheFileWhole) {
  put(folder / "kept.txt", old_content);
  const std::string bytes = std::string("new\0content", 11) + std::string(100000, 'y');
  EXPECT_EQ(write_in_child(folder / "kept.txt", bytes, RLIM_INFINITY), "");
  EXPECT_EQ(read(folder / "kept.txt"), bytes);
  EXPECT_EQ(names(), std::set<std::string>{"kept.txt"});

  // A file in the working folder, named without one.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  const auto failed = write_file_atomically("here.txt", "here");
  fs::current_path(previous);
  EXPECT_FALSE(failed) << failed->message;
  EXPECT_EQ(read(folder / "here.txt"), "here");
  EXPECT_EQ(names(), (std::set<std::string>{"here.txt", "kept.txt"}));
}

// Writers that only take a name write the temporary file, which stays hidden
// until it is committed, and goes if it never is.
TEST_F(AtomicFileTest, AWriterByNameIsCommittedOrLeavesNothing) {
  put(folder / "kept.txt", old_content);
  {
    AtomicFile file;
    ASSERT_FALSE(file.open(folder / "kept.txt"));
    EXPECT_EQ(file.temporary_path().parent_path(), folder);
    put(file.temporary_path(), "written by name");
    EXPECT_EQ(read(folder / "kept.txt"), old_content);
    EXPECT_EQ(names().size(), 2u);
  }
  EXPECT_EQ(names(), std::set<std::string>{"kept.txt"});
  EXPECT_EQ(read(folder / "kept.txt"), old_content);

  AtomicFile file;
  ASSERT_FALSE(file.open(folder / "kept.txt"));
  put(file.temporary_path(), "written by name");
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(read(folder / "kept.txt"), "written by name");
  EXPECT_EQ(names(), std::set<std::string>{"kept.txt"});
}

TEST_F(AtomicFileTest, CommittingUnlessTakenNeverReplacesAFile) {
  put(folder / "theirs.txt", old_content);
  AtomicFile file;
  ASSERT_FALSE(file.open(folder / "theirs.txt"));
  ASSERT_FALSE(file.write("ours"));
  const Outcome<bool> taken = file.commit_unless_taken(folder / "theirs.txt");
  ASSERT_TRUE(std::holds_alternative<bool>(taken)) << std::get<Diagnostic>(taken).message;
  EXPECT_FALSE(std::get<bool>(taken));
  EXPECT_EQ(read(folder / "theirs.txt"), old_content);

  const Outcome<bool> free = file.commit_unless_taken(folder / "ours.txt");
  ASSERT_TRUE(std::holds_alternative<bool>(free)) << std::get<Diagnostic>(free).message;
  EXPECT_TRUE(std::get<bool>(free));
  EXPECT_EQ(read(folder / "ours.txt"), "ours");
  EXPECT_EQ(read(folder / "theirs.txt"), old_content);
  EXPECT_EQ(names(), (std::set<std::string>{"ours.txt", "theirs.txt"}));
}

// What a signal handler does before the process ends: the temporary files
// go, the targets stay as they were and the interrupted commits fail.
TEST_F(AtomicFileTest, RemovingTheFilesInFlightLeavesTheTargetsAsTheyWere) {
  put(folder / "kept.txt", old_content);
  AtomicFile first, second;
  ASSERT_FALSE(first.open(folder / "kept.txt"));
  ASSERT_FALSE(second.open(folder / "new.txt"));
  ASSERT_FALSE(first.write("half"));
  EXPECT_EQ(names().size(), 3u);
  remove_files_in_flight();
  EXPECT_EQ(names(), std::set<std::string>{"kept.txt"});
  EXPECT_TRUE(first.commit());
  EXPECT_TRUE(second.commit());
  EXPECT_EQ(read(folder / "kept.txt"), old_content);
  EXPECT_EQ(names(), std::set<std::string>{"kept.txt"});
}

// The way a program that ends on SIGTERM uses it: from its handler.
TEST_F(AtomicFileTest, AProcessEndedBySignalLeavesNoTemporaryFile) {
  put(folder / "kept.txt", old_content);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGTERM, [](int sig) {
      remove_files_in_flight();
      ::signal(sig, SIG_DFL);
      ::raise(sig);
    });
    AtomicFile file;
    if (file.open(folder / "kept.txt") || file.write("half")) ::_exit(1);
    ::raise(SIGTERM);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(names(), std::set<std::string>{"kept.txt"});
  EXPECT_EQ(read(folder / "kept.txt"), old_content);
}

}  // namespace
