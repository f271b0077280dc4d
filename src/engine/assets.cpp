#include "engine/assets.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "fail.h"

namespace engine {

namespace {

// Absolute paths and paths that climb out of the assets folder are never opened.
bool is_confined(std::string_view path) {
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

void log_failure(const std::string& path, const LoadError& error) {
  if (error.line > 0) {
    std::fprintf(stderr, "%s:%u:%u: %s\n", path.c_str(), error.line, error.column, error.message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message.c_str());
  }
  std::fflush(stderr);
}

// Folders, pipes and devices are refused before opening: a pipe would block
// the loader thread for good, and none of them holds an asset.
AssetServer::ErasedResult read_and_load(const std::filesystem::path& file,
                                        const std::function<AssetServer::ErasedResult(std::span<const std::byte>)>& load) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return LoadError{"no such file"};
  if (ec) return LoadError{"cannot be read: " + ec.message()};
  if (!std::filesystem::is_regular_file(status)) return LoadError{"not a regular file"};
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return LoadError{"cannot be read: " + ec.message()};
  if (size > AssetServer::max_asset_bytes) return LoadError{"too large (" + std::to_string(size) + " bytes)"};

  std::ifstream in(file, std::ios::binary);
  if (!in) return LoadError{"cannot be read"};
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return LoadError{"read error"};
  return load(std::as_bytes(std::span<const char>(bytes)));
}

}  // namespace

const std::string& UntypedHandle::path() const {
  static const std::string none;
  return slot_ ? slot_->path : none;
}

AssetServer::AssetServer(std::filesystem::path root) : root_(std::move(root)) {
  worker_ = std::thread([this] { worker_main(); });
}

AssetServer::~AssetServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

const AssetServer::Loader* AssetServer::find_loader(std::string_view path) const {
  const Loader* best = nullptr;
  for (const Loader& loader : loaders_) {
    const std::string& ext = loader.extension;
    if (path.size() <= ext.size() + 1) continue;
    if (path.substr(path.size() - ext.size()) != ext || path[path.size() - ext.size() - 1] != '.') continue;
    if (!best || ext.size() > best->extension.size()) best = &loader;
  }
  return best;
}

void AssetServer::fail_slot(detail::AssetSlot& slot, const LoadError& error) {
  log_failure(slot.path, error);
  slot.state.store(LoadState::Failed, std::memory_order_release);
}

std::shared_ptr<detail::AssetSlot> AssetServer::load_slot(std::string_view path, std::type_index type) {
  std::string key(path);
  if (auto it = by_path_.find(key); it != by_path_.end()) {
    if (auto live = it->second.lock()) {
      if (live->type == type) return live;
    }
  }
  auto slot = std::make_shared<detail::AssetSlot>(key, type);
  by_path_[key] = slot;
  // Expired entries are dropped now and then so the map stays the size of what is alive.
  if (by_path_.size() > 64 && by_path_.size() % 64 == 0) {
    std::erase_if(by_path_, [](const auto& entry) { return entry.second.expired(); });
  }

  if (!is_confined(key)) {
    fail_slot(*slot, LoadError{"refused: the path must stay inside the assets folder"});
    return slot;
  }
  const Loader* loader = find_loader(key);
  if (!loader) {
    fail_slot(*slot, LoadError{"no loader for this file extension"});
    return slot;
  }
  if (loader->type != type) {
    fail_slot(*slot, LoadError{"the loader for this extension makes a different asset type"});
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
    busy_ = true;
    lock.unlock();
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
  try {
    result = read_and_load(root_ / slot->path, job.loader->load);
  } catch (const std::exception& e) {
    result = LoadError{std::string("cannot be loaded: ") + e.what()};
  }
  if (auto* error = std::get_if<LoadError>(&result)) {
    fail_slot(*slot, *error);
    return;
  }
  slot->value = std::move(std::get<std::shared_ptr<const void>>(result));
  slot->state.store(LoadState::Loaded, std::memory_order_release);
}

}  // namespace engine
