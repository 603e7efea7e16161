// Low-level output files: made new, written at given offsets in large
// pieces, handed to the system for writing. Each call returns 0 or the
// system's error number (errno values: ENOSPC, EACCES, ...). Nothing here
// allocates or throws, so that a C library's callbacks may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::platform {

/// An open output file; kNoFile when none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

/// Makes a new file at `path` for reading and writing; fails (EEXIST) when
/// a file of that name exists.
int CreateNewFile(const std::string& path, FileHandle& handle) noexcept;

/// Opens the existing file at `path` for reading only (ReadAt, SizeOfFile,
/// CloseFile).
int OpenExistingFile(const std::string& path, FileHandle& handle) noexcept;

/// Writes all `bytes` of `data` at `offset`, going on after short writes.
int WriteAt(FileHandle file, const void* data, std::size_t bytes, long long offset) noexcept;

/// Writes `firstBytes` of `first` and then `secondBytes` of `second` at
/// `offset`, in one call where the system takes it all.
int WriteBothAt(FileHandle file, const void* first, std::size_t firstBytes, const void* second,
                std::size_t secondBytes, long long offset) noexcept;

/// Reads up to `bytes` at `offset` into `into`; `got` says how many came
/// (fewer only at the end of the file).
int ReadAt(FileHandle file, void* into, std::size_t bytes, long long offset,
           std::size_t& got) noexcept;

/// Sets the file's size.
int TruncateFile(FileHandle file, long long size) noexcept;

/// The file's size on disk.
int SizeOfFile(FileHandle file, long long& size) noexcept;

/// Waits until the file's data is on the disk.
int FlushToDisk(FileHandle file) noexcept;

/// Closes the file; the handle is invalid afterwards, whatever the result.
int CloseFile(FileHandle file) noexcept;

/// A second handle of the same open file, or kNoFile.
FileHandle DuplicateFileHandle(FileHandle file) noexcept;

/// Asks the system to start writing the file's data to the disk now, without
/// waiting for it.
void StartWritingOut(FileHandle file) noexcept;

/// Tells the system that the file's data, once written, is not needed in
/// memory any more.
void DropFromCache(FileHandle file) noexcept;

}  // namespace orvane::platform
