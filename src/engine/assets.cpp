/*
 * Each load gets a slot that the caller's handle owns, while the path map and the job queue hold
 * only weak references to it. load_slot runs on the caller's thread: it reuses a live slot, fails
 * a new one at once, or queues a job for the worker thread. The worker reads the file, runs the
 * loader and publishes the outcome through the slot's atomic state, which the query methods read
 * without the mutex. That mutex guards the queue, the flags and the fallbacks.
 */
#include "engine/assets.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "base/fail.h"

namespace engine {

namespace {

// Absolute paths and paths that climb out of the assets folder are never opened.
bool is_confined(std::string_view path) {
  // The path is judged by its text, one component at a time: "a/../b" is refused for its middle
  // part, while "a..b/c" passes. An empty path names no file and is refused too.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void log_failure(const std::string& path, const Diagnostic& error) {
  std::fprintf(stderr, "%s\n", describe(path, error).c_str());
  std::fflush(stderr);
}

}  // namespace

// Folders, pipes and devices are refused before opening: a pipe would block
// the reading thread for good, and none of them holds an asset.
FileRead read_asset_file(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  // This test comes before the one on ec because status() may set ec for an absent file as well.
  // Only this result sets missing, which run_job needs to try a fallback.
  if (status.type() == std::filesystem::file_type::not_found) return FileRead{{}, Diagnostic{"no such file"}, true};
  if (ec) return FileRead{{}, Diagnostic{"cannot be read: " + ec.message()}};
  if (!std::filesystem::is_regular_file(status)) return FileRead{{}, Diagnostic{"not a regular file"}};
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return FileRead{{}, Diagnostic{"cannot be read: " + ec.message()}};
  // A file of exactly max_asset_bytes, 67108864 bytes, is still accepted.
  if (size > max_asset_bytes) return FileRead{{}, Diagnostic{"too large (" + std::to_string(size) + " bytes)"}};

  std::ifstream in(file, std::ios::binary);
  if (!in) return FileRead{{}, Diagnostic{"cannot be read"}};
  FileRead read;
  read.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return FileRead{{}, Diagnostic{"read error"}};
  return read;
}

const std::string& UntypedHandle::path() const {
  // A null handle has no slot to refer to, so the returned reference needs a string that outlives
  // the call.
  static const std::string none;
  return slot_ ? slot_->path : none;
}

AssetServer::AssetServer(std::filesystem::path root) : root_(std::move(root)) {
  // Started in the body, when every member the worker uses has been constructed.
  worker_ = std::thread([this] { worker_main(); });
}

void AssetServer::add_fallback(std::string path, std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  fallbacks_.insert_or_assign(std::move(path), std::move(file));
}

AssetServer::~AssetServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // The worker looks at stopping_ only between jobs, so a load already running is finished before
  // join returns.
  worker_.join();
}

const AssetServer::Loader* AssetServer::find_loader(std::string_view path) const {
  const Loader* best = nullptr;
  for (const Loader& loader : loaders_) {
    const std::string& ext = loader.extension;
    if (path.size() <= ext.size() + 1) continue;
    if (path.substr(path.size() - ext.size()) != ext || path[path.size() - ext.size() - 1] != '.') continue;
    // For "x/a.ub.ron" both "ron" and "ub.ron" follow a dot, and the longer one wins. Between
    // equal extensions the one registered first stays.
    if (!best || ext.size() > best->extension.size()) best = &loader;
  }
  return best;
}

void AssetServer::fail_slot(detail::AssetSlot& slot, LoadFailure failure, MissingFile logging) {
  if (!(failure.missing && logging == MissingFile::expected)) log_failure(slot.path, failure.diagnostic);
  // The failure is written before the release store, so a thread that sees Failed through the
  // acquire load in load_state also sees the whole failure.
  slot.failure = std::move(failure);
  slot.state.store(LoadState::Failed, std::memory_order_release);
}

std::shared_ptr<detail::AssetSlot> AssetServer::load_slot(std::string_view path, std::type_index type) {
  std::string key(path);
  if (auto it = by_path_.find(key); it != by_path_.end()) {
    if (auto live = it->second.lock()) {
      // A live slot is shared whatever its state, so a failed load is not tried again while a
      // handle to it remains. A request for another type gets a new slot that takes over the map
      // entry; older handles keep theirs.
      if (live->type == type) return live;
    }
  }
  auto slot = std::make_shared<detail::AssetSlot>(key, type);
  by_path_[key] = slot;
  // Expired entries are dropped now and then so the map stays the size of what is alive.
  if (by_path_.size() > 64 && by_path_.size() % 64 == 0) {
    // The slot just made survives this, since the local pointer still owns it.
    std::erase_if(by_path_, [](const auto& entry) { return entry.second.expired(); });
  }

  if (!is_confined(key)) {
    fail_slot(*slot, LoadFailure{Diagnostic{"refused: the path must stay inside the assets folder"}});
    return slot;
  }
  const Loader* loader = find_loader(key);
  if (!loader) {
    fail_slot(*slot, LoadFailure{Diagnostic{"no loader for this file extension"}});
    return slot;
  }
  if (loader->type != type) {
    fail_slot(*slot, LoadFailure{Diagnostic{"the loader for this extension makes a different asset type"}});
    return slot;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{slot, loader});
  }
  wake_.notify_one();
  return slot;
}

LoadState AssetServer::load_state(const UntypedHandle& handle) const {
  if (handle.is_null()) return LoadState::NotLoaded;
  return handle.slot_->state.load(std::memory_order_acquire);
}

const LoadFailure* AssetServer::failure(const UntypedHandle& handle) const {
  if (load_state(handle) != LoadState::Failed) return nullptr;
  // The pointer leads into the slot, so it is good only while some handle keeps that slot alive.
  return &handle.slot_->failure;
}

void AssetServer::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void AssetServer::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  wake_.notify_all();
}

void AssetServer::wait_idle() {
  std::unique_lock lock(mutex_);
  // Checked under the lock: with jobs queued and the worker held back, the wait below would have
  // nothing to end it.
  if (paused_) fail("wait_idle on a paused asset server would never return");
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void AssetServer::worker_main() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!paused_ && !queue_.empty()); });
    if (stopping_) return;
    Job job = queue_.front();
    queue_.pop_front();
    // Set under the same lock as the pop; otherwise wait_idle could find the queue empty while
    // this job still runs.
    busy_ = true;
    lock.unlock();
    // Run without the mutex, so that callers can queue loads during slow reads, and because
    // run_job locks it itself.
    run_job(job);
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

void AssetServer::run_job(const Job& job) {
  // Nobody holds the handle any more: nothing to load.
  std::shared_ptr<detail::AssetSlot> slot = job.slot.lock();
  if (!slot) return;

  ErasedResult result;
  bool missing = false;
  try {
    FileRead read = read_asset_file(root_ / slot->path);
    if (read.error && read.missing) {
      std::filesystem::path fallback;
      {
        std::lock_guard lock(mutex_);
        if (const auto found = fallbacks_.find(slot->path); found != fallbacks_.end()) fallback = found->second;
      }
      // Only absence leads here; an unreadable or oversized file keeps its own error. If the
      // fallback is absent too, missing stays set and MissingFile::expected still silences the
      // log.
      if (!fallback.empty()) read = read_asset_file(fallback);
    }
    if (read.error) {
      missing = read.missing;
      result = std::move(*read.error);
    } else {
      result = job.loader->load(std::as_bytes(std::span<const char>(read.bytes)));
    }
  } catch (const std::exception& e) {
    // An exception that left the thread function would end the program, so it becomes a failure of
    // this one asset.
    result = Diagnostic{std::string("cannot be loaded: ") + e.what()};
  }
  if (auto* error = std::get_if<Diagnostic>(&result)) {
    fail_slot(*slot, LoadFailure{std::move(*error), missing}, job.loader->missing);
    return;
  }
  slot->value = std::move(std::get<std::shared_ptr<const void>>(result));
  slot->state.store(LoadState::Loaded, std::memory_order_release);
}

}  // namespace engine
