#pragma once
// Files that appear whole or not at all. The bytes go to a temporary file in
// the target's folder, reach the disk, and only then is the temporary file
// renamed onto the target. On any failure the target keeps what it held and
// the temporary file is gone.
//
//   if (auto failed = write_file_atomically(path, text)) std::cerr << failed->message << '\n';
//
// Writers that stream, or that only take a file name, hold an AtomicFile:
//
//   AtomicFile file;
//   if (auto failed = file.open(target)) return failed;
//   if (auto failed = file.write(header)) return failed;   // or any writer on file.temporary_path()
//   if (auto failed = file.commit()) return failed;
//
// A process that ends itself on a signal calls remove_files_in_flight() from
// its handler first, so that no temporary file outlives it.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/diagnostic.h"

class AtomicFile {
 public:
  AtomicFile() = default;
  // The signal handler may be reading the temporary file's name where it is.
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~AtomicFile();

  // Creates the temporary file beside target. The diagnostic says why the
  // folder takes no file.
  std::optional<Diagnostic> open(const std::filesystem::path& target);
  // Appends to the temporary file. On failure the file is given up.
  std::optional<Diagnostic> write(std::string_view bytes);
  // The temporary file, for writers that open a file by name; what they
  // write there is committed as if written through write().
  const std::filesystem::path& temporary_path() const { return temporary_; }

  // Puts the file on the disk and renames it onto the target. On failure the
  // file is given up and the target left as it was.
  std::optional<Diagnostic> commit();
  // The same, onto `target` in the same folder, but never replacing a file:
  // false, with the file still pending, when target already exists.
  Outcome<bool> commit_unless_taken(const std::filesystem::path& target);

 private:
  std::optional<Diagnostic> put_on_disk();
  Diagnostic give_up(const std::filesystem::path& target, int error);
  void remove_temporary();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int registry_slot_ = -1;
};

// target holds bytes afterwards, or is as it was.
std::optional<Diagnostic> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary file of every AtomicFile not yet committed (of the
// first 256 open at once), for a signal handler to call before the process
// ends; async-signal-safe. A file whose temporary file went fails to commit.
void remove_files_in_flight();
