// File operations on Windows: wide calls throughout, temporaries beside their targets and
// MoveFileEx over the target for every replacement, so a reader sees the old file or the new one.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"
#include "host/temporary_names.h"
#include "host/text.h"

namespace host {
namespace {

namespace stdfs = std::filesystem;

// Sharing delete access as well lets another handle rename, replace or delete a file while it is
// open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Upper limit of one WriteFile or ReadAt request, 1 MiB, which keeps the narrowing from size_t to
// DWORD lossless.
constexpr DWORD kChunk = 1 << 20;

// The view may lack a terminating null, so it is copied before the call. When this returns false,
// data is not filled in and must not be read.
bool attributes(std::wstring_view path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  const std::wstring name(path);
  return !name.empty() && GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data);
}

bool is_folder(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes in pieces of at most kChunk: 2.5 MiB goes out as 1, 1 and 0.5 MiB when no write is short.
// Empty input succeeds without a call.
bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), kChunk));
    DWORD written = 0;
    // A write that reports success but no progress counts as failure, or the loop would never end.
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    // Advancing by what was written, not by the chunk asked for, lets a short write resume at the
    // right byte.
    bytes.remove_prefix(written);
  }
  return true;
}

// Copies from the current position of the source to its end. A failure can leave part of the data
// in the destination, which the callers then drop with the temporary.
bool copy_handle(HANDLE from, HANDLE to) {
  std::string buffer(1 << 16, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return false;
    }
    // A successful read of zero bytes is the end of the file.
    if (read == 0) return true;
    if (!write_all(to, std::string_view(buffer.data(), read))) return false;
  }
}

// A folder cannot be opened this way, as that would need FILE_FLAG_BACKUP_SEMANTICS; it fails like
// a missing file.
HANDLE open_read(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The separator itself is dropped: "data\a.txt" gives "data", and a bare "a.txt" gives the current
// folder.
std::wstring parent_of(const std::wstring& path) {
  const size_t separator = last_separator(path);
  return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

// A fresh file beside the target under a temporary name; INVALID_HANDLE_VALUE when none can be
// made.
HANDLE create_temp_beside(const std::wstring& target, std::wstring& temp) {
  // A new name is tried only when the last one was taken; other errors end the loop at once. On
  // failure temp still holds the last name tried, so it must not be taken for a file of ours.
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temp = join(parent_of(target), utf8_to_wide(temporary_name()));
    // CREATE_NEW refuses an existing name, so a file of another process is never overwritten.
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Write-through makes the call return after the move has reached the disk. No copying across
// volumes is allowed for, nor needed, since the temporary lies beside its target.
bool replace_with(const std::wstring& temp, const std::wstring& target) {
  return MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Fills a fresh file beside the target and renames it over the target.
template <typename Fill>
bool replace_atomically(const std::wstring& target, Fill fill) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A folder in the target's place is refused before a temporary is made; a missing target is
  // fine.
  if (target.empty() || (attributes(target, data) && is_folder(data))) return false;
  std::wstring temp;
  const HANDLE file = create_temp_beside(target, temp);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The data is flushed before the rename, so that after a power loss the target's name does not
  // lead to unwritten contents.
  bool ok = fill(file) && FlushFileBuffers(file);
  // CloseHandle stands first so that it also runs when filling failed.
  ok = CloseHandle(file) && ok;
  if (ok) ok = replace_with(temp, target);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

bool is_disk_full(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace

std::filesystem::path filesystem_path(std::wstring_view path) {
  return std::wstring(path);
}

std::FILE* open_file(std::wstring_view path, const char* mode) {
  if (path.empty()) return nullptr;
  return _wfopen(std::wstring(path).c_str(), utf8_to_wide(mode).c_str());
}

bool path_exists(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return attributes(path, data);
}

bool is_directory(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return attributes(path, data) && is_folder(data);
}

bool is_regular_file(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Whatever exists and is not a folder passes.
  return attributes(path, data) && !is_folder(data);
}

int64_t file_size(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributes(path, data) || is_folder(data)) return -1;
  // The size comes in two halves: high 1 and low 5 make 4294967301. Widening before the shift
  // keeps the high half.
  return static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

int64_t free_space(std::wstring_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributes(path, data)) return -1;
  // GetDiskFreeSpaceEx takes a folder, and a share's root only with its trailing separator.
  std::wstring folder = is_folder(data) ? std::wstring(path) : parent_of(std::wstring(path));
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return -1;
  // Clamped so that a huge volume cannot turn negative and look like the -1 of a failure.
  return static_cast<int64_t>(std::min<uint64_t>(available.QuadPart, INT64_MAX));
}

bool delete_file(std::wstring_view path) {
  return is_regular_file(path) && DeleteFileW(std::wstring(path).c_str());
}

bool create_directories(std::wstring_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  stdfs::create_directories(stdfs::path(std::wstring(path)), ec);
  // Success is the folder being there afterwards, so one that already existed counts too.
  return is_directory(path);
}

bool copy_file_replace(std::wstring_view from, std::wstring_view to) {
  // The source is opened first, so a missing one costs no temporary and leaves the target alone.
  const HANDLE in = open_read(std::wstring(from));
  if (in == INVALID_HANDLE_VALUE) return false;
  const bool ok =
      replace_atomically(std::wstring(to), [in](HANDLE out) { return copy_handle(in, out); });
  CloseHandle(in);
  return ok;
}

bool rename_replace(std::wstring_view from, std::wstring_view to) {
  if (from.empty() || to.empty()) return false;
  // Unlike replace_with, this does not wait for the disk. A file is not moved to another volume,
  // because copying is not allowed for.
  return MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

bool read_file(std::wstring_view path, std::string& bytes) {
  // Cleared up front, so a failed open leaves it empty; a read error later returns false with the
  // bytes read so far still in it.
  bytes.clear();
  const HANDLE file = open_read(std::wstring(path));
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string buffer(1 << 16, '\0');
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    bytes.append(buffer.data(), read);
  }
  CloseHandle(file);
  return ok;
}

bool write_file(std::wstring_view path, std::string_view bytes) {
  const std::wstring name(path);
  if (name.empty()) return false;
  // CREATE_ALWAYS empties an existing file at once, so a failed write leaves it cut short. Callers
  // that need the old contents to survive use write_file_atomic.
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = write_all(file, bytes);
  return CloseHandle(file) && ok;
}

bool write_file_atomic(std::wstring_view path, std::string_view bytes) {
  return replace_atomically(std::wstring(path),
                            [bytes](HANDLE file) { return write_all(file, bytes); });
}

bool remove_stale_temporaries(std::wstring_view folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  stdfs::recursive_directory_iterator it(stdfs::path(std::wstring(folder)),
                                         stdfs::directory_options::none, ec);
  for (const stdfs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const ProcessId owner = temporary_owner(wide_to_utf8(it->path().filename().wstring()));
    std::error_code type_ec;
    // A temporary whose owner still runs may be in the middle of being filled, so it stays.
    if (owner != 0 && !process_running(owner) && it->is_regular_file(type_ec)) {
      DeleteFileW(it->path().wstring().c_str());
    }
  }
  // Reports whether the walk got through; a temporary that could not be deleted does not change
  // the result.
  return !ec;
}

FileReader::~FileReader() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool FileReader::Open(std::wstring_view path) {
  // A reader that is already open refuses a second file, so its first handle is not lost.
  if (handle_ != -1 || path.empty()) return false;
  const HANDLE file = open_read(std::wstring(path));
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<int64_t>(file);
  return true;
}

int64_t FileReader::Size() const {
  LARGE_INTEGER size;
  if (handle_ == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
  return size.QuadPart;
}

// Returns at most kChunk bytes per call, so a caller that wants 3 MiB has to call again with the
// offset moved on by the count returned.
int64_t FileReader::ReadAt(uint64_t offset, char* buffer, size_t size) const {
  if (handle_ == -1) return -1;
  // The offset goes with each read, so no shared position is used.
  OVERLAPPED at{};
  // The 64-bit offset is split in two: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  const DWORD count = static_cast<DWORD>(std::min<size_t>(size, kChunk));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, count, &read, &at)) {
    // With an explicit offset, reading at or past the end fails with this code instead of
    // succeeding with zero bytes; it is turned into the usual 0.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return read;
}

// State of one file on its way from Open through filling and Close to commit_files. A non-empty
// temp means there is a temporary to clean up, which the destructor does unless the file was
// committed.
struct PendingFile::State {
  std::wstring target;
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool linked = false;
  bool closed = false;
  bool failed = false;  // never committed
  bool disk_full = false;
  bool committed = false;
  bool removed = false;

  ~State() { Remove(); }
  // Removes the temporary unless it was put in place.
  void Remove() {
    if (committed || removed || temp.empty()) return;
    // Closed before the deletion, since a deleted file's name can linger while a handle is open.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    removed = true;
    DeleteFileW(temp.c_str());
  }
  // Reads the thread's last error, so it must run right after the failing call, before anything
  // that could change it. It returns false so that callers can write "step || Failed()".
  bool Failed() {
    failed = true;
    disk_full = disk_full || is_disk_full(GetLastError());
    return false;
  }
};

// These members are defaulted here, after State is complete, because destroying the owned State
// needs its full definition.
PendingFile::PendingFile() = default;
PendingFile::PendingFile(PendingFile&& other) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& other) noexcept = default;

PendingFile::~PendingFile() = default;

bool PendingFile::Open(std::wstring_view target) {
  // Opening again destroys the previous State, which removes its temporary if that was not
  // committed.
  state_ = std::make_unique<State>();
  state_->target = std::wstring(target);
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Failed() may run below without a failing system call, for instance when the target is a
  // folder; a stale code must not pass for a full disk.
  SetLastError(0);
  if (target.empty() || (attributes(target, data) && is_folder(data))) return state_->Failed();
  state_->file = create_temp_beside(state_->target, state_->temp);
  if (state_->file == INVALID_HANDLE_VALUE) {
    // The name tried may belong to someone else's file, and Remove would delete it if it stayed
    // here.
    state_->temp.clear();
    return state_->Failed();
  }
  return true;
}

// A linked file is excluded because it shares its data with the source, which writing would
// change.
bool PendingFile::Fillable() const {
  return state_ && !state_->closed && state_->file != INVALID_HANDLE_VALUE && !state_->linked;
}

bool PendingFile::Write(std::string_view bytes) {
  if (!Fillable()) return false;
  return write_all(state_->file, bytes) || state_->Failed();
}

bool PendingFile::CopyFrom(std::wstring_view source) {
  if (!Fillable()) return false;
  SetLastError(0);
  const HANDLE in = open_read(std::wstring(source));
  if (in == INVALID_HANDLE_VALUE) return state_->Failed();
  // Failed() runs before the source is closed, so it sees the error of the copy.
  const bool ok = copy_handle(in, state_->file) || state_->Failed();
  CloseHandle(in);
  return ok;
}

// Replaces the empty temporary with a second name for the source, which saves copying the data.
// Where that is not possible the temporary from Open is still there for CopyFrom to fill.
bool PendingFile::LinkFrom(std::wstring_view source) {
  if (!Fillable()) return false;
  const std::wstring from(source);
  const HANDLE in = open_read(from);
  if (in == INVALID_HANDLE_VALUE) return CopyFrom(source);
  BY_HANDLE_FILE_INFORMATION info;
  const bool single = GetFileInformationByHandle(in, &info) && info.nNumberOfLinks == 1 &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(in);
  // A file that already has a second name, another volume, or a file system without links: a copy.
  const std::wstring linked = join(parent_of(state_->target), utf8_to_wide(temporary_name()));
  if (!single || !CreateHardLinkW(linked.c_str(), from.c_str(), nullptr)) return CopyFrom(source);
  // The old temporary is given up only once the link exists; until then the copy would need it.
  CloseHandle(state_->file);
  DeleteFileW(state_->temp.c_str());
  // An invalid handle together with a non-empty temp is how Close recognises a link.
  state_->file = INVALID_HANDLE_VALUE;
  state_->temp = linked;
  state_->linked = true;
  return true;
}

bool PendingFile::Close() {
  // An empty temp means that Open failed, so there is nothing to close.
  if (!state_ || state_->closed || state_->temp.empty()) return false;
  state_->closed = true;
  if (state_->file == INVALID_HANDLE_VALUE) return true;  // a link: nothing was open
  const bool ok = CloseHandle(state_->file) != 0;
  state_->file = INVALID_HANDLE_VALUE;
  return ok || state_->Failed();
}

bool PendingFile::DiskFull() const {
  return state_ && state_->disk_full;
}

bool commit_files(std::vector<PendingFile>& files) {
  std::vector<PendingFile::State*> states;
  for (PendingFile& file : files) {
    // One file that is unfinished or failed stops the whole commit before any target is touched.
    if (!file.state_ || !file.state_->closed || file.state_->failed) return false;
    states.push_back(file.state_.get());
  }
  // A target named twice gets the later file; names compare without case, as the files do.
  std::set<std::wstring> targets;
  std::vector<PendingFile::State*> last;
  // Walking backwards makes the later file win: for "A.txt", "b.txt", "a.TXT" the last two stay
  // and the first loses its temporary.
  for (auto state = states.rbegin(); state != states.rend(); ++state) {
    if (targets.insert(fold_case((*state)->target)).second) {
      last.push_back(*state);
    } else {
      (*state)->Remove();
    }
  }
  // All temporaries are made durable before the first rename, so a flush that fails leaves the
  // targets as they were.
  for (PendingFile::State* state : last) {
    // Close has already given up the handle, and FlushFileBuffers needs one with write access.
    const HANDLE file = CreateFileW(state->temp.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool durable = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!durable) return false;
  }
  // The set is not replaced as one step: if the third rename fails, the first two targets stay new
  // and the rest stay old.
  for (PendingFile::State* state : last) {
    // The target may have become a folder since the temporary was made.
    if (is_directory(state->target) || !replace_with(state->temp, state->target)) return false;
    // From here on the temporary's name is no longer ours, and this flag keeps Remove from
    // deleting it.
    state->committed = true;
  }
  return true;
}

// Entries are appended to what the vector already holds, and those found before an error stay in
// it.
bool list_directory(std::wstring_view folder, bool recursive, std::vector<DirEntry>& entries) {
  if (folder.empty()) return false;
  std::error_code ec;
  const stdfs::path root{std::wstring(folder)};
  const auto add = [&](const stdfs::directory_entry& entry) {
    std::error_code type_ec;
    // If the type cannot be read, the entry is listed as not being a folder.
    entries.push_back({entry.path().wstring(), entry.is_directory(type_ec)});
  };
  if (recursive) {
    // Links to folders are listed but not entered, which is the iterator's default.
    stdfs::recursive_directory_iterator it(root, stdfs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) add(*it);
  } else {
    stdfs::directory_iterator it(root, stdfs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) add(*it);
  }
  return !ec;
}

bool remove_all(std::wstring_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  stdfs::remove_all(stdfs::path(std::wstring(path)), ec);
  // Judged by the path being gone, so removing something that never existed succeeds.
  return !path_exists(path);
}

}  // namespace host
