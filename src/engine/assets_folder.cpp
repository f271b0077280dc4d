/*
 * Finds the assets folder for an executable, preferring one near it and otherwise preparing the
 * user's own from the installed copy. program_assets_folder makes that choice and leaves the work
 * to make_user_assets_folder, which either tops up an existing folder or builds a new one through
 * fill_from_shipped. Nothing is remembered between calls: the state is what is on disk, and file
 * system errors come back as a Diagnostic where the caller needs the reason.
 */
#include "engine/assets_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Normalizing matters because callers step upwards with parent_path, which works on text. From
// /src, "./build/quorven" becomes /src/build/quorven, so the two candidates are /src/build/assets
// and /src/assets.
fs::path absolute_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  return ec ? p : abs.lexically_normal();
}

// Follows links, and takes any error as "no".
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Nothing there, not even a link that leads nowhere.
bool absent(const fs::path& p) {
  // An error other than absence gives a different type, so a place that cannot be examined counts
  // as occupied and is left alone.
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// Compares the first component only: "builds" and "builds/a/b" match, "x/builds" and "builds2" do
// not.
bool under_builds(const fs::path& relative) { return !relative.empty() && *relative.begin() == "builds"; }

// Places in `into` what it lacks of `shipped`: folders made, user builds
// copied (only when `with_user_builds`), other files linked. Stops at the
// first failure and says why.
std::optional<Diagnostic> fill_from_shipped(const fs::path& shipped, const fs::path& into, bool with_user_builds) {
  std::error_code ec;
  fs::recursive_directory_iterator entry(shipped, ec);
  // A folder is visited before its contents, so the target's parent has been made by the time a
  // file is placed in it.
  for (; !ec && entry != fs::recursive_directory_iterator(); entry.increment(ec)) {
    const fs::path relative = entry->path().lexically_relative(shipped);
    const fs::path target = into / relative;
    const bool folder = entry->is_directory(ec);
    const bool user_build = under_builds(relative);
    if (user_build && !with_user_builds) {
      if (folder) entry.disable_recursion_pending();
      continue;
    }
    if (!absent(target)) {
      // What exists is kept, but a folder present on both sides is still entered to add what it
      // lacks. Where the target is no folder, the shipped subtree has nowhere to go and is
      // skipped.
      if (folder && !is_folder(target)) entry.disable_recursion_pending();
      continue;
    }
    if (folder) {
      fs::create_directory(target, ec);
    } else if (user_build) {
      fs::copy_file(entry->path(), target, ec);
    } else {
      fs::create_symlink(entry->path(), target, ec);
    }
    if (ec) return Diagnostic{"cannot make " + target.string() + ": " + ec.message()};
  }
  // Failures to make something have returned inside the loop, so an error left here comes from
  // walking the shipped folder.
  if (ec) return Diagnostic{"cannot read " + shipped.string() + ": " + ec.message()};
  return std::nullopt;
}

}  // namespace

fs::path assets_beside(const fs::path& executable) { return absolute_or_same(executable).parent_path() / "assets"; }

fs::path assets_above(const fs::path& executable) {
  return absolute_or_same(executable).parent_path().parent_path() / "assets";
}

std::optional<fs::path> find_assets_folder(const fs::path& executable) {
  for (const fs::path& candidate : {assets_beside(executable), assets_above(executable)}) {
    if (is_folder(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string assets_folder_missing_message(const fs::path& executable) {
  return "no assets folder: looked for " + assets_beside(executable).string() + ", " +
         assets_above(executable).string() + " and the installed " + shipped_assets_folder(executable).string();
}

fs::path current_executable(const char* argv0) {
  std::error_code ec;
  // Asked first because argv[0] may be a bare name that the shell found through PATH, which says
  // nothing about the folder.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return absolute_or_same(argv0 ? argv0 : "");
}

fs::path shipped_assets_folder(const fs::path& executable) {
  return (absolute_or_same(executable).parent_path() / QUORVEN_SHIPPED_ASSETS_FROM_BIN).lexically_normal();
}

std::optional<fs::path> user_assets_folder(const char* xdg_data_home, const char* home) {
  fs::path data_home;
  if (xdg_data_home && fs::path(xdg_data_home).is_absolute()) {
    data_home = xdg_data_home;
  } else if (home && fs::path(home).is_absolute()) {
    data_home = fs::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  // With no usable XDG_DATA_HOME and a home of /home/u this gives
  // /home/u/.local/share/quorven/assets.
  return (data_home / "quorven" / "assets").lexically_normal();
}

std::optional<fs::path> user_assets_folder() {
  const char* home = std::getenv("HOME");
  // Only an unset HOME leads to the password database; an empty one is passed on and rejected as
  // not absolute.
  if (!home) {
    if (const passwd* entry = ::getpwuid(::getuid())) home = entry->pw_dir;
  }
  return user_assets_folder(std::getenv("XDG_DATA_HOME"), home);
}

Outcome<fs::path> make_user_assets_folder(const fs::path& shipped_folder, const fs::path& user) {
  std::error_code ec;
  // The links made later store paths below this one. They must be absolute, since a relative link
  // is resolved from the folder that holds it.
  const fs::path shipped = fs::weakly_canonical(shipped_folder, ec);
  const bool have_shipped = !ec && is_folder(shipped);

  if (is_folder(user)) {
    // Adding what a newer installation ships is a courtesy: a folder the
    // user keeps read-only is used as it is.
    if (have_shipped) fill_from_shipped(shipped, user, false);
    return user;
  }
  // A file or a dangling link under this name is the user's, so it is reported rather than
  // replaced.
  if (!absent(user)) return Diagnostic{user.string() + " is not a folder"};
  if (!have_shipped) return Diagnostic{"no installed assets folder at " + shipped_folder.string()};

  const fs::path parent = user.parent_path();
  // Kept in the same parent so that the rename stays within one file system. The process id keeps
  // programs starting together apart: process 4242 fills ".assets-4242".
  const fs::path partial = parent / ("." + user.filename().string() + "-" + std::to_string(::getpid()));
  fs::create_directories(parent, ec);
  if (ec) return Diagnostic{"cannot make " + parent.string() + ": " + ec.message()};
  // Clears what an interrupted run with the same process id may have left behind.
  fs::remove_all(partial, ec);
  fs::create_directory(partial, ec);
  if (ec) return Diagnostic{"cannot make " + partial.string() + ": " + ec.message()};

  std::optional<Diagnostic> failed = fill_from_shipped(shipped, partial, true);
  if (!failed) {
    fs::rename(partial, user, ec);
    // Another program starting at the same moment may have made it first.
    if (ec && !is_folder(user)) failed = Diagnostic{"cannot make " + user.string() + ": " + ec.message()};
  }
  std::error_code ignored;
  // After a successful rename there is nothing here to remove; after a failure or a lost race this
  // clears the partial copy.
  fs::remove_all(partial, ignored);
  if (failed) return *failed;
  return user;
}

Outcome<fs::path> program_assets_folder(const fs::path& executable, const std::optional<fs::path>& user) {
  if (auto found = find_assets_folder(executable)) return *found;
  const fs::path shipped = shipped_assets_folder(executable);
  if (!user) {
    return Diagnostic{assets_folder_missing_message(executable) +
                      "; neither XDG_DATA_HOME nor HOME names a folder for the user's own"};
  }
  // Either folder alone is enough to go on: an existing user folder is used even when the
  // installed one is gone.
  if (!is_folder(*user) && !is_folder(shipped)) return Diagnostic{assets_folder_missing_message(executable)};
  return make_user_assets_folder(shipped, *user);
}

}  // namespace engine
