#pragma once
// The asset server: load<T>(path) hands out a strong handle at once and reads
// and parses the file on a background thread. Loads of one path share one
// asset while a handle to it lives; when the last handle goes, so does the
// value, and a later load reads the file again. Nothing watches files.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/diagnostic.h"

namespace engine {

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

// Larger files are refused unread: no asset of this program comes near it.
inline constexpr std::uintmax_t max_asset_bytes = 64u << 20;

// A whole asset file, or why it could not be read. Folders, pipes, devices
// and files over max_asset_bytes are refused without reading.
struct FileRead {
  std::vector<char> bytes;
  std::optional<Diagnostic> error;
  bool missing = false;  // the error is that there is no such file
};
FileRead read_asset_file(const std::filesystem::path& file);

// Whether a missing file is worth a line on standard error. Some assets are
// optional by nature (a user build that nobody has drawn): for them absence
// is the normal case, and the program says so in its own words if at all.
enum class MissingFile : std::uint8_t { logged, expected };

// Why a load ended in the failed state: the words of the logged line.
struct LoadFailure {
  Diagnostic diagnostic;
  bool missing = false;  // there is no such file
};

namespace detail {
struct AssetSlot {
  std::string path;
  std::type_index type;
  std::atomic<LoadState> state{LoadState::Loading};
  std::shared_ptr<const void> value;  // set before state becomes Loaded
  LoadFailure failure;                // set before state becomes Failed
  AssetSlot(std::string p, std::type_index t) : path(std::move(p)), type(t) {}
};
}  // namespace detail

class UntypedHandle {
 public:
  UntypedHandle() = default;
  explicit UntypedHandle(std::shared_ptr<detail::AssetSlot> slot) : slot_(std::move(slot)) {}
  bool is_null() const { return slot_ == nullptr; }
  const std::string& path() const;
  // Same asset (same slot), not merely the same path.
  friend bool operator==(const UntypedHandle& a, const UntypedHandle& b) { return a.slot_ == b.slot_; }
  std::uintptr_t id() const { return reinterpret_cast<std::uintptr_t>(slot_.get()); }

 protected:
  friend class AssetServer;
  std::shared_ptr<detail::AssetSlot> slot_;
};

// A strong handle: holding it keeps the asset alive.
template <class T>
class Handle : public UntypedHandle {
 public:
  Handle() = default;
  explicit Handle(std::shared_ptr<detail::AssetSlot> slot) : UntypedHandle(std::move(slot)) {}
};

class AssetServer {
 public:
  // A loaded value of any type, or why it could not be loaded.
  using ErasedResult = std::variant<std::shared_ptr<const void>, Diagnostic>;
  // root: the assets folder every path is relative to.
  explicit AssetServer(std::filesystem::path root);
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // A file read from elsewhere when the assets folder does not hold `path`:
  // a font that a system package installs need not be copied into every
  // assets folder. Call before the first load of that path.
  void add_fallback(std::string path, std::filesystem::path file);

  // Registers the loader of T for files ending in "." + one of the extensions.
  // The longest matching extension wins, so "ub.ron" is chosen before "ron".
  // Every failure is logged on standard error with its path, except a missing
  // file of a loader registered with MissingFile::expected.
  template <class T>
  void register_loader(std::vector<std::string> extensions,
                       std::function<Outcome<T>(std::span<const std::byte> bytes)> loader,
                       MissingFile missing = MissingFile::logged) {
    auto erased = [loader = std::move(loader)](std::span<const std::byte> bytes) -> ErasedResult {
      Outcome<T> result = loader(bytes);
      if (auto* error = std::get_if<Diagnostic>(&result)) return std::move(*error);
      return std::shared_ptr<const void>(std::make_shared<const T>(std::move(std::get<T>(result))));
    };
    for (std::string& ext : extensions) {
      loaders_.push_back(Loader{std::move(ext), std::type_index(typeid(T)), erased, missing});
    }
  }

  template <class T>
  Handle<T> load(std::string_view path) {
    return Handle<T>(load_slot(path, std::type_index(typeid(T))));
  }

  LoadState load_state(const UntypedHandle& handle) const;
  // Why the load failed, or nullptr unless its state is Failed.
  const LoadFailure* failure(const UntypedHandle& handle) const;

  // The loaded value, or nullptr while loading or after a failure.
  template <class T>
  const T* get(const Handle<T>& handle) const {
    if (handle.is_null() || load_state(handle) != LoadState::Loaded) return nullptr;
    return static_cast<const T*>(handle.slot_->value.get());
  }

  // Blocks until no load is queued or running. For tests and tools; never
  // while paused.
  void wait_idle();

  // Holds the background thread back: loads asked for meanwhile stay in the
  // Loading state until resume(). For tests that need a load in flight.
  void pause();
  void resume();

 private:
  struct Loader {
    std::string extension;
    std::type_index type;
    std::function<ErasedResult(std::span<const std::byte>)> load;
    MissingFile missing;
  };
  struct Job {
    std::weak_ptr<detail::AssetSlot> slot;
    const Loader* loader;
  };

  std::shared_ptr<detail::AssetSlot> load_slot(std::string_view path, std::type_index type);
  const Loader* find_loader(std::string_view path) const;
  void fail_slot(detail::AssetSlot& slot, LoadFailure failure, MissingFile logging = MissingFile::logged);
  void worker_main();
  void run_job(const Job& job);

  std::filesystem::path root_;
  std::unordered_map<std::string, std::filesystem::path> fallbacks_;  // set before loading starts
  std::deque<Loader> loaders_;  // jobs point into it; a deque never moves them
  // Touched only by the thread that calls load().
  std::unordered_map<std::string, std::weak_ptr<detail::AssetSlot>> by_path_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool busy_ = false;
  bool paused_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace engine
