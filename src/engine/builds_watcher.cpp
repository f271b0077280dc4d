/*
 * Follows changes to files in the folders below assets/builds through inotify and reports them as
 * keys once they have been quiet for a while. The caller runs collect to drain the notices; handle
 * turns each into a pending key or an update of the watch table, and take hands over what has
 * settled. Changes that cannot be named file by file, or are too many, collapse into one
 * "everything" flag. If inotify cannot be started, collect does nothing and no change is ever
 * reported.
 */
#include "engine/builds_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

namespace engine {

namespace {

constexpr std::uint32_t assets_events = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
// IN_ONLYDIR makes adding the watch fail on anything but a folder, which the callers treat as
// nothing to watch.
constexpr std::uint32_t builds_events =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file counts as changed when its writer closes it or when it is renamed into place, not at
// creation, when it may still be empty.
constexpr std::uint32_t column_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;

constexpr std::string_view builds_name = "builds";

}  // namespace

bool BuildsChanges::contains(std::uint64_t key) const {
  // The search needs sorted keys; take sorts them and add keeps the order.
  return everything || std::binary_search(keys.begin(), keys.end(), key);
}

void BuildsChanges::add(const BuildsChanges& more) {
  everything = everything || more.everything;
  if (everything) {
    keys.clear();
    return;
  }
  std::vector<std::uint64_t> both;
  both.reserve(keys.size() + more.keys.size());
  // Both inputs must be sorted. A key in both appears once: {1, 3} and {3, 7} give {1, 3, 7}.
  std::set_union(keys.begin(), keys.end(), more.keys.begin(), more.keys.end(), std::back_inserter(both));
  keys = std::move(both);
}

BuildsWatcher::BuildsWatcher(std::filesystem::path assets, BuildsFileKey key, std::size_t pending_limit)
    : assets_(std::move(assets)), key_(std::move(key)), pending_limit_(pending_limit) {
  // Non-blocking, because collect reads until nothing is left and would otherwise hang on the last
  // read.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  // Watched before builds is looked for, so a builds folder made in between still brings a notice.
  const int wd = inotify_add_watch(fd_, assets_.c_str(), assets_events);
  if (wd >= 0) watched_[wd] = Watched{Role::Assets, {}};
  // Files already there are no change.
  watch_builds(false, Clock::now());
}

BuildsWatcher::~BuildsWatcher() {
  if (fd_ >= 0) close(fd_);
}

void BuildsWatcher::watch_builds(bool report_files, Clock::time_point now) {
  const std::filesystem::path builds = assets_ / builds_name;
  const int wd = inotify_add_watch(fd_, builds.c_str(), builds_events);
  if (wd < 0) return;
  // inotify returns the same descriptor for a folder already watched, so running this again after
  // an overflow renews entries instead of doubling them.
  watched_[wd] = Watched{Role::Builds, {}};
  std::error_code ec;
  // Listed after the watch is in place: a folder made earlier is found here, one made later brings
  // a notice.
  for (std::filesystem::directory_iterator it(builds, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) watch_column(it->path().filename().string(), report_files, now);
  }
}

void BuildsWatcher::watch_column(const std::string& name, bool report_files, Clock::time_point now) {
  const std::filesystem::path column = assets_ / builds_name / name;
  const int wd = inotify_add_watch(fd_, column.c_str(), column_events);
  if (wd < 0) return;
  watched_[wd] = Watched{Role::Column, name};
  if (!report_files) return;
  // A folder moved in whole, or filled before its watch began, brings files
  // no notice will tell of.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(column, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) continue;
    // A file may be both listed here and told of by a notice; both lead to the same key, so it is
    // pending once. Names for which key_ gives nothing are ignored.
    if (const auto key = key_(name, it->path().filename().string())) changed(*key, now);
  }
}

void BuildsWatcher::forget_builds() {
  // A folder moved away keeps its watches, which would report under the old
  // names; they go, as do those of a deleted folder (already gone).
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (it->second.role == Role::Assets) {
      ++it;
      continue;
    }
    // The kernel answers a removal with IN_IGNORED, which handle drops because the entry is no
    // longer in the table.
    inotify_rm_watch(fd_, it->first);
    it = watched_.erase(it);
  }
}

void BuildsWatcher::forget_column(const std::string& name) {
  for (auto it = watched_.begin(); it != watched_.end(); ++it) {
    if (it->second.role == Role::Column && it->second.column == name) {
      inotify_rm_watch(fd_, it->first);
      watched_.erase(it);
      return;
    }
  }
}

void BuildsWatcher::changed(std::uint64_t key, Clock::time_point now) {
  last_notice_ = now;
  if (everything_) return;
  // A repeated notice restarts the key's quiet time, so a file saved several times in a row is
  // reported once, after the last save.
  pending_.insert_or_assign(key, now);
  // With a limit of 3, the fourth distinct key gives up naming files.
  if (pending_.size() > pending_limit_) everything_changed(now);
}

void BuildsWatcher::everything_changed(Clock::time_point now) {
  last_notice_ = now;
  everything_ = true;
  // Swapped, not cleared, so that the memory of a large burst goes back too.
  std::unordered_map<std::uint64_t, Clock::time_point>().swap(pending_);
}

void BuildsWatcher::handle(int wd, std::uint32_t mask, std::string_view name, Clock::time_point now) {
  // Tested before the lookup, since an overflow notice carries the descriptor -1 and belongs to no
  // watch.
  if (mask & IN_Q_OVERFLOW) {
    // Folders made during the overflow may be unwatched yet.
    watch_builds(false, now);
    everything_changed(now);
    return;
  }
  const auto found = watched_.find(wd);
  if (found == watched_.end()) return;
  // The kernel has already dropped this watch, for example because its folder was deleted, so only
  // the table entry remains to be removed.
  if (mask & IN_IGNORED) {
    watched_.erase(found);
    return;
  }
  // A copy, because forget_builds and forget_column may erase the entry it came from.
  const Watched watched = found->second;
  const bool folder = (mask & IN_ISDIR) != 0;
  switch (watched.role) {
    // A deleted folder was emptied first, and each file told of; one moved
    // away takes its files along unnamed.
    case Role::Assets:
      if (name != builds_name) return;
      if (mask & (IN_CREATE | IN_MOVED_TO)) {
        // The files inside are reported too, as a folder moved in brings them without any notice
        // of their own.
        watch_builds(true, now);
      } else if (mask & IN_MOVED_FROM) {
        forget_builds();
        everything_changed(now);
      }
      return;
    case Role::Builds:
      if (mask & IN_MOVE_SELF) {
        forget_builds();
        everything_changed(now);
      } else if (folder && (mask & (IN_CREATE | IN_MOVED_TO))) {
        watch_column(std::string(name), true, now);
      } else if (folder && (mask & IN_MOVED_FROM)) {
        forget_column(std::string(name));
        everything_changed(now);
      }
      return;
    case Role::Column:
      if (folder) return;
      // Writes, moves and deletions give the same key, so a reported key does not say whether the
      // file still exists.
      if (const auto key = key_(watched.column, name)) changed(*key, now);
      return;
  }
}

void BuildsWatcher::collect(Clock::time_point now) {
  if (fd_ < 0) return;
  // Aligned because the bytes are read in place as inotify_event records.
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      // Normally reached when the queue is drained and read has nothing more to give.
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The kernel pads the name with null bytes and len counts them, so the view ends at the
      // first null while the step below uses len.
      const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
      handle(event->wd, event->mask, name, now);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

BuildsChanges BuildsWatcher::take(Clock::time_point now, Clock::duration quiet) {
  BuildsChanges taken;
  if (everything_) {
    // Any later notice, whichever file it concerns, postpones this report. Until it is due the
    // result is empty.
    if (now - last_notice_ < quiet) return taken;
    everything_ = false;
    taken.everything = true;
    return taken;
  }
  for (auto it = pending_.begin(); it != pending_.end();) {
    // With a quiet time of 200 ms, a key last noted at 1000 ms is held at 1150 and taken at 1200.
    if (now - it->second < quiet) {
      ++it;
      continue;
    }
    taken.keys.push_back(it->first);
    it = pending_.erase(it);
  }
  std::sort(taken.keys.begin(), taken.keys.end());
  // The table of a large burst is given back once it has been taken.
  if (pending_.empty() && pending_.bucket_count() > 64) {
    std::unordered_map<std::uint64_t, Clock::time_point>().swap(pending_);
  }
  return taken;
}

bool BuildsWatcher::wait(std::chrono::milliseconds timeout) const {
  if (fd_ < 0) return false;
  pollfd one{fd_, POLLIN, 0};
  // Only tells whether notices are waiting; they stay queued until collect reads them. A timeout
  // and a poll error both give false.
  return poll(&one, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace engine
