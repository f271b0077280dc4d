#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/fail.h"

namespace {

// The temporary files not yet committed, where a signal handler can find
// them. A slot's path is only read by the handler while the slot is Removing,
// and its owner waits for Removed before the path may go away, so a handler
// on another thread never reads a name that is being freed.
enum SlotState : int { Free, Taking, Pending, Removing, Removed };

struct Slot {
  std::atomic<int> state{Free};
  std::atomic<const char*> path{nullptr};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "the registry is read from signal handlers");

// Far more files than a process writes at once; one beyond them is written
// all the same, only unknown to the handler.
constexpr int registry_slots = 256;
Slot registry[registry_slots];

int register_temporary(const char* path) {
  for (int k = 0; k < registry_slots; ++k) {
    int expected = Free;
    if (!registry[k].state.compare_exchange_strong(expected, Taking)) continue;
    registry[k].path = path;
    registry[k].state = Pending;
    return k;
  }
  return -1;
}

void unregister_temporary(int slot) {
  if (slot < 0) return;
  int expected = Pending;
  if (!registry[slot].state.compare_exchange_strong(expected, Free)) {
    // A handler on another thread is removing the file: it is quick.
    while (registry[slot].state.load() == Removing) {
    }
    registry[slot].state = Free;
  }
}

// The signals a caller's handler may clean up after. One arriving between
// creating a file and registering it waits until it is registered.
sigset_t interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

Diagnostic cannot_write(const std::filesystem::path& target, int error) {
  return Diagnostic{"cannot write " + target.string() + ": " + std::strerror(error)};
}

// Moves `from` to `to` unless `to` exists: 0, or the error. Filesystems that
// cannot refuse to replace within a rename get a hard link and an unlink
// instead, which refuse just as well.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

AtomicFile::~AtomicFile() { remove_temporary(); }

std::optional<Diagnostic> AtomicFile::open(const std::filesystem::path& target) {
  if (!temporary_.empty()) fail("an atomic file opened twice");
  static std::atomic<std::uint64_t> serial{0};
  const std::filesystem::path folder = folder_of(target);
  const std::string prefix = "." + target.filename().string() + "." + std::to_string(::getpid()) + "-";
  const sigset_t blocked = interruptions();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = folder / (prefix + std::to_string(serial++) + ".tmp");
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = errno;
    if (fd >= 0) {
      target_ = target;
      temporary_ = candidate;
      fd_ = fd;
      registry_slot_ = register_temporary(temporary_.c_str());
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd >= 0) return std::nullopt;
    if (error != EEXIST) return Diagnostic{"cannot write in " + folder.string() + ": " + std::strerror(error)};
  }
  return Diagnostic{"cannot find a free temporary name in " + folder.string()};
}

std::optional<Diagnostic> AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) fail("an atomic file written while not open");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A regular file takes at least one byte or says why not.
    if (n <= 0) return give_up(target_, n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<Diagnostic> AtomicFile::put_on_disk() {
  if (temporary_.empty()) fail("an atomic file committed while not open");
  if (fd_ < 0) return std::nullopt;
  const int fd = fd_;
  fd_ = -1;
  // A full disk may only show when the data reaches it. Filesystems that
  // keep nothing to sync say EINVAL.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(fd);
    return give_up(target_, error);
  }
  if (::close(fd) != 0) return give_up(target_, errno);
  return std::nullopt;
}

std::optional<Diagnostic> AtomicFile::commit() {
  if (auto failed = put_on_disk()) return failed;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return give_up(target_, errno);
  unregister_temporary(registry_slot_);
  registry_slot_ = -1;
  temporary_.clear();
  return std::nullopt;
}

Outcome<bool> AtomicFile::commit_unless_taken(const std::filesystem::path& target) {
  if (auto failed = put_on_disk()) return *failed;
  const int error = move_without_replacing(temporary_, target);
  if (error == EEXIST) return false;
  if (error != 0) return give_up(target, error);
  unregister_temporary(registry_slot_);
  registry_slot_ = -1;
  temporary_.clear();
  return true;
}

Diagnostic AtomicFile::give_up(const std::filesystem::path& target, int error) {
  remove_temporary();
  return cannot_write(target, error);
}

void AtomicFile::remove_temporary() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  unregister_temporary(registry_slot_);
  registry_slot_ = -1;
  temporary_.clear();
}

std::optional<Diagnostic> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFile file;
  if (auto failed = file.open(target)) return failed;
  if (auto failed = file.write(bytes)) return failed;
  return file.commit();
}

void remove_files_in_flight() {
  for (Slot& slot : registry) {
    int expected = Pending;
    if (!slot.state.compare_exchange_strong(expected, Removing)) continue;
    ::unlink(slot.path.load());
    slot.state = Removed;
  }
}
