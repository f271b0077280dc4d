/*
 * Exercises the asset server from load to shutdown with small loaders registered by the tests. A
 * load returns a handle at once and the work happens on another thread, so the tests wait for the
 * server to be idle before they look at a state, a value or the captured error output. A counter
 * in the loader shows how often files were really parsed, which is how sharing, reloading and
 * stopping are told apart. The shutdown tests destroy the server under a time limit while loads
 * are still open.
 */
#include "engine/assets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Keeps the file's text, so a test can tell which bytes were loaded.
struct Note {
  std::string text;
};
// A second asset type without content, needed to ask for a path under the wrong type and to
// register further loaders.
struct Other {};

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quorven-assets-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "notes");
    server = std::make_unique<AssetServer>(root);
    // Runs on the server's thread and counts through the fixture, hence the atomic counter and the
    // need for the server to go before the fixture does.
    server->register_loader<Note>({"note"}, [this](std::span<const std::byte> bytes) -> Outcome<Note> {
      ++parses;
      std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (text.starts_with("bad")) return Diagnostic{"expected a good note, found 'bad'", 1, 1};
      return Note{text};
    });
    server->register_loader<Other>({"txt.note"}, [](std::span<const std::byte>) -> Outcome<Other> { return Other{}; });
  }
  void TearDown() override {
    // Fixture members are destroyed in reverse order, so parses would otherwise go before the
    // server whose loader counts in it. The files are removed after the server for the same
    // reason: loads may still be reading them.
    server.reset();
    fs::remove_all(root);
  }
  void write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }

  template <class T>
  LoadState settle(const Handle<T>& h) {
    // Without the wait the state could still be Loading, and the result would depend on timing.
    server->wait_idle();
    return server->load_state(h);
  }

  fs::path root;
  std::unique_ptr<AssetServer> server;
  std::atomic<int> parses{0};
};

TEST_F(AssetsTest, LoadsInTheBackgroundAndSharesOnePathWhileAlive) {
  write("notes/a.note", "hello");
  Handle<Note> a = server->load<Note>("notes/a.note");
  Handle<Note> again = server->load<Note>("notes/a.note");
  // Compared before waiting, so the path is shared from the moment of the first request and not
  // just once the value is there.
  EXPECT_TRUE(a == again);
  ASSERT_EQ(settle(a), LoadState::Loaded);
  EXPECT_EQ(server->get(a)->text, "hello");
  EXPECT_EQ(parses.load(), 1);
}

TEST_F(AssetsTest, FailuresEndInTheFailedStateWithOneLineNamingPathAndCause) {
  write("notes/bad.note", "bad news");
  fs::create_directories(root / "notes/folder.note");
  // Opening a pipe for reading normally blocks until a writer comes, and none does here. The kind
  // of file must be checked before the open, or the wait for idle would not end.
  ASSERT_EQ(::mkfifo((root / "notes/pipe.note").c_str(), 0600), 0);
  const struct {
    const char* path;
    const char* cause;
  } cases[] = {
      {"notes/missing.note", "notes/missing.note: no such file"},
      {"notes/bad.note", "notes/bad.note:1:1: expected a good note"},
      {"../outside.note", "../outside.note: refused"},
      {"/etc/passwd.note", "/etc/passwd.note: refused"},
      {"notes/../../x.note", "refused"},
      {"notes/a.unknown", "no loader"},
      {"notes/folder.note", "notes/folder.note: not a regular file"},
      {"notes/pipe.note", "notes/pipe.note: not a regular file"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // Output is captured from before the load, since the failure line can be written by the other
    // thread as soon as the request is made.
    Handle<Note> h = server->load<Note>(c.path);
    EXPECT_EQ(settle(h), LoadState::Failed) << c.path;
    EXPECT_EQ(server->get(h), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    // A single newline means one line per failure: neither silence nor a second report from
    // another layer.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST_F(AssetsTest, AFallbackServesOnlyWhatTheFolderLacks) {
  // Lies beside root and not in it, so TearDown does not reach it and the test removes it itself.
  // A registered fallback may point outside the assets folder, although a requested path may not.
  const fs::path outside = root.string() + "-fallback.note";
  std::ofstream(outside) << "from the package";
  server->add_fallback("notes/shared.note", outside);
  server->add_fallback("notes/own.note", outside);
  write("notes/own.note", "from the folder");
  Handle<Note> shared = server->load<Note>("notes/shared.note");
  Handle<Note> own = server->load<Note>("notes/own.note");
  ASSERT_EQ(settle(shared), LoadState::Loaded);
  ASSERT_EQ(settle(own), LoadState::Loaded);
  EXPECT_EQ(server->get(shared)->text, "from the package");
  EXPECT_EQ(server->get(own)->text, "from the folder");
  fs::remove(outside);
}

TEST_F(AssetsTest, CompoundExtensionPicksTheLongestLoader) {
  write("notes/x.txt.note", "x");
  // The name ends in both note and txt.note; the longer match must win, or the Note loader would
  // take it.
  Handle<Other> other = server->load<Other>("notes/x.txt.note");
  EXPECT_EQ(settle(other), LoadState::Loaded);
  ::testing::internal::CaptureStderr();
  // The extension still selects the loader for Other, so asking for a Note fails even though a
  // loader for note exists.
  Handle<Note> wrong_type = server->load<Note>("notes/x.txt.note");
  EXPECT_EQ(settle(wrong_type), LoadState::Failed);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(AssetsTest, DroppingTheLastHandleReleasesAndALaterLoadReadsAgain) {
  write("notes/a.note", "first");
  {
    // The inner scope drops the last handle. Were it still alive, the load below would share the
    // old value and the count would stay at 1.
    Handle<Note> h = server->load<Note>("notes/a.note");
    ASSERT_EQ(settle(h), LoadState::Loaded);
    EXPECT_EQ(server->get(h)->text, "first");
  }
  write("notes/a.note", "second");
  Handle<Note> h = server->load<Note>("notes/a.note");
  ASSERT_EQ(settle(h), LoadState::Loaded);
  EXPECT_EQ(server->get(h)->text, "second");
  EXPECT_EQ(parses.load(), 2);
}

// Destroys the server on another thread; a destructor that hangs ends the
// test program, since nothing could be checked after it.
void destroy_within(std::unique_ptr<AssetServer>& server, std::chrono::seconds limit) {
  std::promise<void> done;
  std::future<void> destroyed = done.get_future();
  std::thread destroyer([&] {
    server.reset();
    done.set_value();
  });
  if (destroyed.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "destroying the asset server did not return within " << limit.count() << " s";
    // Returning is no option here: the stuck thread still uses this function's locals, and
    // destroying a thread object that has not been joined ends the program anyway.
    std::abort();
  }
  destroyer.join();
}

TEST_F(AssetsTest, ShutsDownCleanlyWithLoadsInFlight) {
  for (int i = 0; i < 200; ++i) write("notes/n" + std::to_string(i) + ".note", "n");
  std::vector<Handle<Note>> handles;
  for (int i = 0; i < 200; ++i) handles.push_back(server->load<Note>("notes/n" + std::to_string(i) + ".note"));
  destroy_within(server, std::chrono::seconds(10));
  // No loader runs once the server is gone, and the handles outlive it.
  const int parsed = parses.load();
  // How many loads got through depends on timing, so there is just an upper bound, one parse per
  // file.
  EXPECT_LE(parsed, 200);
  // Gives a thread that outlived the server time to raise the counter and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(parses.load(), parsed);
  handles.clear();
}

TEST_F(AssetsTest, ShutdownWaitsForTheLoadInItsLoaderAndDropsTheQueuedOnes) {
  std::promise<void> entered;
  std::atomic<bool> go_on{false}, returned{false};
  std::atomic<int> gate_parses{0};
  server->register_loader<Other>({"gate"}, [&](std::span<const std::byte>) -> Outcome<Other> {
    // The first load alone blocks, and it alone sets the promise, which may be set just once.
    // Later loads would return at once and show up in the count.
    if (gate_parses++ == 0) {
      entered.set_value();
      while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      returned = true;
    }
    return Other{};
  });
  std::vector<Handle<Other>> handles;
  for (int i = 0; i < 20; ++i) {
    write("notes/g" + std::to_string(i) + ".gate", "g");
    handles.push_back(server->load<Other>("notes/g" + std::to_string(i) + ".gate"));
  }
  // Waits until a load is inside its loader; pausing earlier could leave nothing running for the
  // destructor to wait for.
  entered.get_future().wait();
  // However the threads are timed, the worker starts nothing after this load.
  server->pause();
  // The load inside its loader and one still in the queue both report Loading.
  EXPECT_EQ(server->load_state(handles[0]), LoadState::Loading);
  EXPECT_EQ(server->load_state(handles[1]), LoadState::Loading);

  // Opens the gate from another thread after 100 ms, because this one is held in the destructor by
  // then. The limit of 10 s leaves ample room.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    go_on = true;
  });
  // Has to finish before this test returns, as the loader refers to its local variables.
  destroy_within(server, std::chrono::seconds(10));
  release.join();
  // The flag is set after the gate opens, so finding it true proves that the destructor waited for
  // the loader to get past it.
  EXPECT_TRUE(returned) << "the destructor returned while a loader was still running";
  EXPECT_EQ(gate_parses.load(), 1) << "a queued load was read after shutdown began";
  handles.clear();
}

}  // namespace

namespace {

TEST(AssetsOptional, AMissingFileOfAnOptionalKindIsQuietAndEveryOtherFailureKeepsItsLine) {
  const fs::path root = fs::temp_directory_path() / ("quorven-assets-optional-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "notes/folder.note");
  std::ofstream(root / "notes/bad.note") << "bad";
  AssetServer server(root);
  server.register_loader<Note>(
      {"note"},
      [](std::span<const std::byte> bytes) -> Outcome<Note> {
        // Length decides here: "bad" has three bytes and fails, while "ok" has two and loads.
        if (bytes.size() >= 3) return Diagnostic{"expected a good note, found 'bad'", 1, 1};
        return Note{};
      },
      MissingFile::expected);
  const struct {
    const char* path;
    // True for a file that is not there, and for no other cause: a path that is refused is not
    // reported as missing, though no such file exists either.
    bool missing;
    std::string logged;  // empty: nothing on stderr
    std::string words;   // describe() of the failure
  } cases[] = {
      {"notes/none.note", true, "", "no such file"},
      {"notes/bad.note", false, "notes/bad.note:1:1: expected a good note, found 'bad'\n",
       "1:1: expected a good note, found 'bad'"},
      {"notes/folder.note", false, "notes/folder.note: not a regular file\n", "not a regular file"},
      {"../none.note", false, "../none.note: refused: the path must stay inside the assets folder\n",
       "refused: the path must stay inside the assets folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ::testing::internal::CaptureStderr();
    const Handle<Note> h = server.load<Note>(c.path);
    server.wait_idle();
    // Compared whole, so an extra line or a missing newline fails as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged);
    ASSERT_EQ(server.load_state(h), LoadState::Failed);
    const LoadFailure* failure = server.failure(h);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->missing, c.missing);
    // The failure's own words leave out the path, which the logged line puts in front.
    EXPECT_EQ(describe(failure->diagnostic), c.words);
  }
  // No failure to tell while loading, or after a success.
  std::ofstream(root / "notes/ok.note") << "ok";
  const Handle<Note> ok = server.load<Note>("notes/ok.note");
  server.wait_idle();
  EXPECT_EQ(server.load_state(ok), LoadState::Loaded);
  EXPECT_EQ(server.failure(ok), nullptr);
  // A default handle belongs to no load, so asking for its failure gives null.
  EXPECT_EQ(server.failure(Handle<Note>{}), nullptr);
  fs::remove_all(root);
}

}  // namespace
