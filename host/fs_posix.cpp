#include "host/fs.h"

#include "host/file_copy.h"
#include "host/kernel_files.h"
#include "host/temporary_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "host/path.h"
#include "host/process.h"
#include "host/text.h"
#include "host/work_sharing.h"

namespace host {
namespace {

namespace stdfs = std::filesystem;

bool stat_native(const std::string& path, struct stat& st) {
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool has_exe_suffix(const std::string& path) {
  if (path.size() < 4) return false;
  return equal_no_case(utf8_to_wide(path.substr(path.size() - 4)), L".exe");
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A fresh file beside its target, under a short temporary name. It ends with the permission bits
// of the file it replaces; a new file gets the usual bits, and a new ".exe" is made executable
// because Windows programs carry no executable bit of their own.
struct TempFile {
  std::string path;
  int fd = -1;
  bool replacing = false;
  mode_t old_mode = 0;
  bool executable = false;  // a new file that is to become a program
  bool linked = false;      // a second name of another file rather than a file of its own
};

bool open_temp_beside(const std::string& target, TempFile& temp) {
  if (target.empty()) return false;
  struct stat old_st;
  temp.replacing = stat_native(target, old_st);
  if (temp.replacing && !S_ISREG(old_st.st_mode)) return false;
  temp.old_mode = old_st.st_mode & 07777;
  temp.executable = !temp.replacing && has_exe_suffix(target);
  const mode_t create_mode = temp.executable ? 0777 : 0666;
  // A process of an earlier boot may have had our id and left a temporary of the same name.
  for (int attempt = 0; temp.fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
    temp.path = parent_of(target) + "/" + temporary_name();
    temp.fd = open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (temp.fd < 0 && errno != EEXIST) return false;
  }
  return temp.fd >= 0;
}

bool keep_mode(const TempFile& temp) {
  if (temp.replacing) return fchmod(temp.fd, temp.old_mode) == 0;
  if (!temp.linked || !temp.executable) return true;
  // A linked file has the mode it was made with: executable wherever it is readable, as a new
  // program made under the same umask would be.
  struct stat st;
  if (fstat(temp.fd, &st) != 0) return false;
  const mode_t mode = st.st_mode & 07777;
  return fchmod(temp.fd, mode | ((mode & 0444) >> 2)) == 0;
}

// Fills a fresh file beside the target and renames it over the target, so readers and a running
// program see either the old file or the complete new one.
bool replace_atomically(const std::string& target, const std::function<bool(int)>& fill) {
  TempFile temp;
  if (!open_temp_beside(target, temp)) return false;
  bool ok = fill(temp.fd) && keep_mode(temp);
  if (ok) ok = fsync(temp.fd) == 0;
  if (close(temp.fd) != 0) ok = false;
  if (ok) ok = rename(temp.path.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.path.c_str());
    return false;
  }
  sync_folder(parent_of(target));
  return true;
}

}  // namespace

std::filesystem::path filesystem_path(std::wstring_view path) {
  return native_path(path);
}

std::FILE* open_file(std::wstring_view path, const char* mode) {
  const std::string native = native_path(path);
  return native.empty() ? nullptr : std::fopen(native.c_str(), mode);
}

bool path_exists(std::wstring_view path) {
  struct stat st;
  return stat_native(native_path(path), st);
}

bool is_directory(std::wstring_view path) {
  struct stat st;
  return stat_native(native_path(path), st) && S_ISDIR(st.st_mode);
}

bool is_regular_file(std::wstring_view path) {
  struct stat st;
  return stat_native(native_path(path), st) && S_ISREG(st.st_mode);
}

int64_t file_size(std::wstring_view path) {
  struct stat st;
  if (!stat_native(native_path(path), st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t free_space(std::wstring_view path) {
  const std::string native = native_path(path);
  struct statvfs volume;
  if (native.empty() || statvfs(native.c_str(), &volume) != 0) return -1;
  const uint64_t bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  return static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX));
}

bool delete_file(std::wstring_view path) {
  const std::string native = native_path(path);
  struct stat st;
  if (native.empty() || lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(native.c_str()) == 0;
}

bool create_directories(std::wstring_view path) {
  const std::string native = native_path(path);
  if (native.empty()) return false;
  std::error_code ec;
  stdfs::create_directories(native, ec);
  return stdfs::is_directory(native, ec);
}

bool copy_file_replace(std::wstring_view from, std::wstring_view to) {
  const std::string source = native_path(from);
  if (source.empty()) return false;
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const bool ok =
      replace_atomically(native_path(to), [in](int out) { return copy_open_file(in, out); });
  close(in);
  return ok;
}

bool rename_replace(std::wstring_view from, std::wstring_view to) {
  const std::string source = native_path(from);
  const std::string target = native_path(to);
  if (source.empty() || target.empty()) return false;
  return rename(source.c_str(), target.c_str()) == 0;
}

bool read_file(std::wstring_view path, std::string& bytes) {
  bytes.clear();
  const std::string native = native_path(path);
  if (native.empty()) return false;
  return read_kernel_file(native, bytes);
}

bool write_file(std::wstring_view path, std::string_view bytes) {
  const std::string native = native_path(path);
  if (native.empty()) return false;
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = write_all(fd, bytes);
  return close(fd) == 0 && ok;
}

bool write_file_atomic(std::wstring_view path, std::string_view bytes) {
  return replace_atomically(native_path(path), [bytes](int fd) { return write_all(fd, bytes); });
}

bool remove_stale_temporaries(std::wstring_view folder) {
  const std::string native = native_path(folder);
  if (native.empty()) return false;
  std::error_code ec;
  stdfs::recursive_directory_iterator it(native, stdfs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const ProcessId owner = temporary_owner(it->path().filename().native());
    std::error_code type_ec;
    if (owner != 0 && !process_running(owner) &&
        stdfs::is_regular_file(it->symlink_status(type_ec))) {
      unlink(it->path().c_str());
    }
  }
  return !ec;
}

FileReader::~FileReader() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool FileReader::Open(std::wstring_view path) {
  const std::string native = native_path(path);
  if (handle_ >= 0 || native.empty()) return false;
  handle_ = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  return handle_ >= 0;
}

int64_t FileReader::Size() const {
  struct stat st;
  if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileReader::ReadAt(uint64_t offset, char* buffer, size_t size) const {
  if (handle_ < 0) return -1;
  for (;;) {
    const ssize_t n = pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

struct PendingFile::State {
  std::string target;
  TempFile temp;
  bool closed = false;
  bool failed = false;  // never committed
  bool disk_full = false;
  bool committed = false;
  bool removed = false;

  ~State() { Remove(); }
  // Removes the temporary unless it was put in place.
  void Remove() {
    if (committed || removed || (!closed && temp.fd < 0)) return;
    if (!closed) close(temp.fd);
    removed = true;
    unlink(temp.path.c_str());
  }
  bool Failed() {
    failed = true;
    disk_full = disk_full || errno == ENOSPC || errno == EDQUOT;
    return false;
  }
};

PendingFile::PendingFile() = default;
PendingFile::PendingFile(PendingFile&& other) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& other) noexcept = default;

PendingFile::~PendingFile() = default;

bool PendingFile::Open(std::wstring_view target) {
  state_ = std::make_unique<State>();
  errno = 0;
  state_->target = native_path(target);
  return open_temp_beside(state_->target, state_->temp) || state_->Failed();
}

bool PendingFile::Fillable() const {
  return state_ && !state_->closed && state_->temp.fd >= 0 && !state_->temp.linked;
}

bool PendingFile::Write(std::string_view bytes) {
  if (!Fillable()) return false;
  return write_all(state_->temp.fd, bytes) || state_->Failed();
}

bool PendingFile::CopyFrom(std::wstring_view source) {
  if (!Fillable()) return false;
  errno = 0;
  const std::string native = native_path(source);
  const int in = native.empty() ? -1 : open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return state_->Failed();
  const bool ok = copy_open_file(in, state_->temp.fd) || state_->Failed();
  close(in);
  return ok;
}

bool PendingFile::LinkFrom(std::wstring_view source) {
  if (!Fillable()) return false;
  TempFile& temp = state_->temp;
  const std::string native = native_path(source);
  struct stat st;
  // A file that is already another's data would share its mode with it too.
  if (native.empty() || lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_nlink != 1) {
    return CopyFrom(source);
  }
  // Another volume, a file system without links or a file of another owner: a copy then.
  const std::string linked = parent_of(state_->target) + "/" + temporary_name();
  if (link(native.c_str(), linked.c_str()) != 0) return CopyFrom(source);
  const int fd = open(linked.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    unlink(linked.c_str());
    return CopyFrom(source);
  }
  close(temp.fd);
  unlink(temp.path.c_str());
  temp.path = linked;
  temp.fd = fd;
  temp.linked = true;
  return true;
}

bool PendingFile::Close() {
  if (!state_ || state_->closed || state_->temp.fd < 0) return false;
  bool ok = keep_mode(state_->temp);
  // Writing starts now, while later files are still being filled, so the one durability pass
  // of commit_files has little left to wait for.
  if (ok) sync_file_range(state_->temp.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (close(state_->temp.fd) != 0) ok = false;
  state_->closed = true;
  return ok || state_->Failed();
}

bool PendingFile::DiskFull() const {
  return state_ && state_->disk_full;
}

namespace {

// syncfs also waits for other programs' data on the volume; a few files are synced one by one.
constexpr size_t kFilesSyncedOneByOne = 8;
constexpr size_t kRenameThreads = 8;

bool sync_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// One syncfs per file system that holds one of the folders.
bool sync_file_systems(const std::set<std::string>& folders) {
  std::set<dev_t> synced;
  for (const std::string& folder : folders) {
    struct stat st;
    if (!stat_native(folder, st)) return false;
    if (!synced.insert(st.st_dev).second) continue;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = syncfs(fd) == 0;
    close(fd);
    if (!ok) return false;
  }
  return true;
}

// The files to put in place: a target named twice gets the later file, and the earlier one's
// temporary is removed.
std::vector<PendingFile::State*> keep_last_per_target(const std::vector<PendingFile::State*>& all) {
  std::unordered_set<std::string_view> targets;
  std::vector<PendingFile::State*> states;
  for (auto state = all.rbegin(); state != all.rend(); ++state) {
    if (targets.insert((*state)->target).second) {
      states.push_back(*state);
    } else {
      (*state)->Remove();
    }
  }
  return states;
}

bool put_in_place(PendingFile::State& state) {
  struct stat st;
  // The target may have become a folder since the temporary was made.
  if (stat_native(state.target, st) && !S_ISREG(st.st_mode)) return false;
  if (rename(state.temp.path.c_str(), state.target.c_str()) != 0) return false;
  state.committed = true;
  return true;
}

// Renaming over a file frees the old one, and where the file system discards freed blocks that
// waits for the device; renames on several threads keep several discards on their way at once.
// A rename locks its folder, so each thread takes a folder of its own.
bool put_all_in_place(const std::vector<PendingFile::State*>& states) {
  std::map<std::string_view, std::vector<PendingFile::State*>> by_folder;
  for (PendingFile::State* state : states) {
    const std::string_view target = state->target;
    by_folder[target.substr(0, target.rfind('/'))].push_back(state);
  }
  std::vector<const std::vector<PendingFile::State*>*> folders;
  for (const auto& [folder, in_folder] : by_folder) folders.push_back(&in_folder);
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  const auto work = [&] {
    for (size_t i = next++; i < folders.size() && ok; i = next++) {
      for (PendingFile::State* state : *folders[i]) {
        if (ok && !put_in_place(*state)) ok = false;
      }
    }
  };
  run_with_helpers(helpers_for(folders.size(), kRenameThreads), work);
  return ok;
}

}  // namespace

bool commit_files(std::vector<PendingFile>& files) {
  std::set<std::string> folders;
  std::vector<PendingFile::State*> all;
  for (PendingFile& file : files) {
    if (!file.state_ || !file.state_->closed || file.state_->failed) return false;
    folders.insert(parent_of(file.state_->target));
    all.push_back(file.state_.get());
  }
  const std::vector<PendingFile::State*> states = keep_last_per_target(all);
  const bool one_by_one = states.size() <= kFilesSyncedOneByOne;
  for (const PendingFile::State* state : states) {
    if (one_by_one && !sync_file(state->temp.path)) return false;
  }
  if (!one_by_one && !sync_file_systems(folders)) return false;
  if (!put_all_in_place(states)) return false;
  if (!one_by_one) return sync_file_systems(folders);
  for (const std::string& folder : folders) sync_folder(folder);
  return true;
}

bool list_directory(std::wstring_view folder, bool recursive, std::vector<DirEntry>& entries) {
  const std::string native = native_path(folder);
  if (native.empty()) return false;
  std::error_code ec;
  const auto options = stdfs::directory_options::none;
  bool ok = true;
  auto add = [&](const stdfs::directory_entry& entry) {
    // Names that are not UTF-8 cannot be wide text; they are skipped and the listing reports it.
    const std::wstring path = utf8_to_wide(entry.path().native());
    if (path.empty()) {
      ok = false;
      return;
    }
    std::error_code type_ec;
    entries.push_back({path, entry.is_directory(type_ec)});
  };
  if (recursive) {
    stdfs::recursive_directory_iterator it(native, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) add(*it);
  } else {
    stdfs::directory_iterator it(native, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) add(*it);
  }
  return ok && !ec;
}

bool remove_all(std::wstring_view path) {
  const std::string native = native_path(path);
  if (native.empty()) return false;
  std::error_code ec;
  stdfs::remove_all(native, ec);
  struct stat st;
  return lstat(native.c_str(), &st) != 0;
}

}  // namespace host
