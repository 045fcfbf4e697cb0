// File operations of the host. All resolve names without case (see resolve_case), report by
// result and never throw.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The path as the standard library's file-system calls take it (resolved without case on Linux).
std::filesystem::path filesystem_path(std::wstring_view path);
// fopen of a wide path; nullptr when it cannot be opened.
std::FILE* open_file(std::wstring_view path, const char* mode);

bool path_exists(std::wstring_view path);  // file or folder
bool is_directory(std::wstring_view path);
bool is_regular_file(std::wstring_view path);
// Size in bytes, -1 when the file cannot be examined.
int64_t file_size(std::wstring_view path);
// Bytes this user may still write on the volume that holds the existing file or folder
// (GetDiskFreeSpaceEx's free bytes available to the caller); -1 when that cannot be told.
int64_t free_space(std::wstring_view path);

bool delete_file(std::wstring_view path);
bool create_directories(std::wstring_view path);  // with parents; true when it exists afterwards
// Copies over an existing target through a temporary file beside it and a rename, so the target
// is never half-written. The target keeps its permission bits; a new ".exe" becomes executable.
bool copy_file_replace(std::wstring_view from, std::wstring_view to);
// rename(2) over an existing target.
bool rename_replace(std::wstring_view from, std::wstring_view to);

bool read_file(std::wstring_view path, std::string& bytes);
// Creates or truncates the file and writes the bytes (plain write, not atomic).
bool write_file(std::wstring_view path, std::string_view bytes);
// Writes a temporary file beside the target and renames it over the target.
bool write_file_atomic(std::wstring_view path, std::string_view bytes);

// A temporary file beside the target, so that a rename puts it in the target's place, under a
// short name of its own whatever the target's name is (a long target name leaves no room for
// more). The name carries the id of the process that made it: a killed process leaves its
// temporaries behind, and remove_stale_temporaries clears them.
std::wstring temporary_path(std::wstring_view target);
// Removes the temporaries below the folder, in all its subfolders, whose process no longer runs;
// false when the folder cannot be walked to its end.
bool remove_stale_temporaries(std::wstring_view folder);

// A file read at any offset; reads need no seek and share no position, so one reader may serve
// several threads.
class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  bool Open(std::wstring_view path);
  // Size in bytes, -1 when not open.
  int64_t Size() const;
  // Up to size bytes at offset: the count read, 0 at the end, -1 on an error.
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size) const;

 private:
  int64_t handle_ = -1;
};

// A new file streamed into a temporary beside its target and put in place by commit_files, so that
// the target is never seen half written. A temporary that is not committed is removed when the
// object ends.
class PendingFile {
 public:
  PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  // Creates the temporary; false when the target is not a regular file or nothing can be created.
  bool Open(std::wstring_view target);
  bool Write(std::string_view bytes);
  // Appends the whole file at source (copied in the kernel where it can be).
  bool CopyFrom(std::wstring_view source);
  // Makes the new file the regular file at source itself where the file system allows, a second
  // name for it: nothing is written, and a later change to the file in place shows under both
  // names (renaming another file over either name leaves the other alone). A file that already
  // has a second name, or one on another volume, is copied as CopyFrom does. Nothing can be
  // written after it.
  bool LinkFrom(std::wstring_view source);
  // Closes the temporary and starts writing it out to the disk; false when that failed.
  bool Close();
  // Whether a write or the close failed for lack of space.
  bool DiskFull() const;

  struct State;  // the backend's

 private:
  friend bool commit_files(std::vector<PendingFile>& files);
  // Open, not closed and not linked: bytes may still go in.
  bool Fillable() const;
  std::unique_ptr<State> state_;
};

// Makes the closed files durable in one pass, renames each over its target (a target named twice
// gets the later file), and makes the renames durable. False when a file was not closed or could
// not be made durable (nothing is renamed), or when a rename failed (others may be in place).
bool commit_files(std::vector<PendingFile>& files);

struct DirEntry {
  std::wstring path;  // full path
  bool is_directory = false;
};
// Entries below a folder (recursively when asked), in directory order; false on an error,
// with what was listed so far kept.
bool list_directory(std::wstring_view folder, bool recursive, std::vector<DirEntry>& entries);
// Deletes a file or folder with everything below it; true when nothing is left.
bool remove_all(std::wstring_view path);

}  // namespace host
