// The converter's CFITSIO file driver: large buffered writes, names passed
// out of band. See fits_file_driver.h.
#include "fits_file_driver.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <fitsio.h>
#include <fitsio2.h>  // fits_register_driver
}

#include "platform/files.h"
#include "platform/output_file.h"

namespace orvane::fits_output {
namespace {

// The driver's URL prefix: CFITSIO picks the driver by it.
constexpr char kPrefix[] = "orvaneout://";

// Bytes gathered before they go to the kernel. Large enough that the kernel's
// cost per write call vanishes; small enough to stay in the processor's
// second-level cache together with CFITSIO's conversion buffer.
constexpr std::size_t kBufferBytes = 512 * 1024;

// Writes at least this large are not gathered but go to the kernel as they
// are: the writer hands over its data in bands of a quarter megabyte.
constexpr std::size_t kDirectBytes = 64 * 1024;

// Files open at once: one per converting thread, with room to spare.
constexpr int kSlots = 256;

// One output file. A writer reserves the slot (DriverFile), CFITSIO's
// create opens the file in it, close closes it, the writer releases it.
struct Slot {
  std::atomic<bool> reserved{false};              // held by a DriverFile
  std::string path;                               // the file this slot creates
  platform::FileHandle file = platform::kNoFile;  // open file; none before create and after close
  long long position = 0;                         // where CFITSIO reads or writes next
  long long bufferStart = 0;                      // file offset of buffer[0]
  long long end = 0;                              // end of the data written so far
  std::size_t buffered = 0;                       // bytes waiting in buffer
  std::unique_ptr<char[]> buffer;                 // kBufferBytes, made once and kept
  int error = 0;                                  // errno of the first failed call, 0 if none
  bool reading = false;                           // an existing file, opened read only
};

Slot gSlots[kSlots];

// Records the first failure of a file; later calls then fail at once.
void Fail(Slot& slot, int error) noexcept {
  if (slot.error == 0) slot.error = error == 0 ? EIO : error;
}

// Writes all `bytes` at `offset`.
bool WriteAll(Slot& slot, const char* data, std::size_t bytes, long long offset) noexcept {
  if (const int error = platform::WriteAt(slot.file, data, bytes, offset); error != 0) {
    Fail(slot, error);
    return false;
  }
  return true;
}

// Writes the gathered bytes and then `bytes` of `data` after them, in one
// call where the system takes it all.
bool WriteAfterGathered(Slot& slot, const char* data, std::size_t bytes) noexcept {
  const std::size_t gathered = slot.buffered;
  slot.buffered = 0;
  if (const int error = platform::WriteBothAt(slot.file, slot.buffer.get(), gathered, data, bytes,
                                              slot.bufferStart);
      error != 0) {
    Fail(slot, error);
    return false;
  }
  return true;
}

// Sends the gathered bytes to the file.
bool Flush(Slot& slot) noexcept {
  if (slot.error != 0) return false;
  if (slot.buffered == 0) return true;
  const bool ok = WriteAll(slot, slot.buffer.get(), slot.buffered, slot.bufferStart);
  slot.buffered = 0;
  return ok;
}

// The slot that CFITSIO's handle (or the digits of a name) stands for.
Slot* SlotOf(int handle) noexcept {
  if (handle < 0 || handle >= kSlots) return nullptr;
  Slot& slot = gSlots[handle];
  return slot.reserved.load(std::memory_order_acquire) ? &slot : nullptr;
}

Slot* SlotOf(const char* digits, int* handle) noexcept {
  const char* end = digits + std::strlen(digits);
  int value = -1;
  const auto [next, error] = std::from_chars(digits, end, value);
  if (error != std::errc() || next != end || digits == end) return nullptr;
  *handle = value;
  return SlotOf(value);
}

// --- The driver's entry points, in fits_register_driver's order ----------
//
// CFITSIO calls these from its C code, through which no C++ exception may
// pass: each is noexcept, allocates nothing and reports every failure as a
// CFITSIO status. What they need is made beforehand, by DriverFile.

int Init() noexcept { return 0; }
int Shutdown() noexcept { return 0; }
int SetOptions(int) noexcept { return 0; }
int GetOptions(int* options) noexcept {
  *options = 0;
  return 0;
}
int GetVersion(int* version) noexcept {
  *version = 10;
  return 0;
}
int CheckFile(char*, char*, char*) noexcept { return 0; }

// Opens the existing file of a slot reserved for reading; never for writing.
int Open(char* name, int mode, int* handle) noexcept {
  Slot* slot = SlotOf(name, handle);
  if (slot == nullptr || !slot->reading || mode != READONLY || slot->file != platform::kNoFile) {
    return FILE_NOT_OPENED;
  }
  if (const int error = platform::OpenExistingFile(slot->path, slot->file); error != 0) {
    Fail(*slot, error);
    return FILE_NOT_OPENED;
  }
  slot->position = 0;
  slot->bufferStart = 0;
  slot->buffered = 0;
  if (platform::SizeOfFile(slot->file, slot->end) != 0) slot->end = 0;
  return 0;
}

// Creates the slot's file; like CFITSIO's disk driver, never over an existing one.
int Create(char* name, int* handle) noexcept {
  Slot* slot = SlotOf(name, handle);
  if (slot == nullptr || slot->reading || slot->file != platform::kNoFile) return FILE_NOT_CREATED;
  if (const int error = platform::CreateNewFile(slot->path, slot->file); error != 0) {
    Fail(*slot, error);
    return FILE_NOT_CREATED;
  }
  slot->position = 0;
  slot->bufferStart = 0;
  slot->end = 0;
  slot->buffered = 0;
  return 0;
}

int Truncate(int handle, LONGLONG size) noexcept {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || !Flush(*slot)) return WRITE_ERROR;
  if (const int error = platform::TruncateFile(slot->file, size); error != 0) {
    Fail(*slot, error);
    return WRITE_ERROR;
  }
  slot->position = size;
  slot->end = size;
  return 0;
}

// --- Write-behind ----------------------------------------------------------
//
// A run writes 192 MB for each 24-megapixel photo, far more than the page
// cache should collect. Each finished file is therefore handed to the kernel
// for writing at once, and a few files later its pages are dropped from the
// cache, so that later files reuse those pages instead of taking ever more
// memory. The kernel writes the data out within half a minute anyway; this
// only starts it earlier, while the next photos are converted. A thread of its
// own does it: queueing the writes waits for the disk when the disk is slow,
// and a converting thread must not. When the disk falls far behind, files are
// left to the kernel's own writeback. All of this is advice to the kernel;
// the data written is the same.

// Finished files whose pages are dropped only a few files later, when the
// kernel has had time to write them.
constexpr std::size_t kFilesWrittenBehind = 4;

// Files waiting for the write-behind thread beyond which further files are
// left to the kernel (each waiting file holds a descriptor).
constexpr std::size_t kMostFilesWaiting = 32;

std::atomic<bool> gFlushToDisk{false};   // fdatasync each file before it is closed
std::atomic<long long> gBytesClosed{0};  // bytes of all files closed so far
std::atomic<long long> gThreshold{0};    // bytes closed before writing behind starts

// Hands finished files to the kernel, oldest first, and drops their pages
// a few files later.
class WriteBehindQueue {
 public:
  /// Starts the thread, once. False when it cannot be started: files are
  /// then left to the kernel. Called from C++ code, never from CFITSIO's.
  bool Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return true;
    if (failed_) return false;
    try {
      waiting_.resize(kMostFilesWaiting);  // the ring of waiting files, made once
      std::thread(&WriteBehindQueue::Run, this).detach();
      started_ = true;
    } catch (...) {
      failed_ = true;
    }
    return started_;
  }

  /// Takes `file`, a handle of its own for a finished file, and closes it
  /// when done with it. False (and `file` untouched) when the thread does not
  /// run or too many files wait. Allocates nothing.
  bool Add(platform::FileHandle file) noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!started_ || count_ >= kMostFilesWaiting) return false;
      waiting_[(first_ + count_) % kMostFilesWaiting] = file;
      ++count_;
    }
    wake_.notify_one();
    return true;
  }

 private:
  void Run() {
    platform::FileHandle written[kFilesWrittenBehind + 1];  // handed to the kernel, oldest first
    std::size_t writtenCount = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return count_ > 0; });
      const platform::FileHandle file = waiting_[first_];
      first_ = (first_ + 1) % kMostFilesWaiting;
      --count_;
      lock.unlock();
      platform::StartWritingOut(file);
      written[writtenCount++] = file;
      if (writtenCount > kFilesWrittenBehind) {
        platform::DropFromCache(written[0]);
        platform::CloseFile(written[0]);
        std::memmove(written, written + 1, kFilesWrittenBehind * sizeof written[0]);
        --writtenCount;
      }
      lock.lock();
    }
  }

  std::mutex mutex_;                           // guards what follows
  std::condition_variable wake_;               // signalled when a file is added
  std::vector<platform::FileHandle> waiting_;  // ring of finished files not yet handed on
  std::size_t first_ = 0;                      // oldest waiting file in the ring
  std::size_t count_ = 0;                      // files waiting
  bool started_ = false;                       // the thread runs
  bool failed_ = false;                        // the thread could not be started
};

// Never destroyed: its thread runs until the process ends.
WriteBehindQueue& Queue() {
  static WriteBehindQueue* const queue = new WriteBehindQueue;
  return *queue;
}

// Writes a finished file behind, once the process has closed more than the
// threshold.
void WriteBehind(platform::FileHandle file, long long fileBytes) noexcept {
  const long long threshold = gThreshold.load(std::memory_order_relaxed);
  if (gBytesClosed.fetch_add(fileBytes, std::memory_order_relaxed) + fileBytes <= threshold) {
    return;
  }
  static WriteBehindQueue& queue = Queue();  // made by DriverFile before any file
  const platform::FileHandle kept = platform::DuplicateFileHandle(file);
  if (kept != platform::kNoFile && !queue.Add(kept)) platform::CloseFile(kept);
}

// Sends what is left and closes the file; any failure of this file's writes,
// earlier or now, makes the close fail so that CFITSIO reports it.
int Close(int handle) noexcept {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || slot->file == platform::kNoFile) return FILE_NOT_CLOSED;
  if (!slot->reading) {
    Flush(*slot);
    if (slot->error == 0 && gFlushToDisk.load(std::memory_order_relaxed)) {
      if (const int error = platform::FlushToDisk(slot->file); error != 0) Fail(*slot, error);
    }
    if (slot->error == 0) {
      WriteBehind(slot->file, slot->end);
    }
  }
  if (const int error = platform::CloseFile(slot->file); error != 0) Fail(*slot, error);
  slot->file = platform::kNoFile;
  return slot->error == 0 ? 0 : FILE_NOT_CLOSED;
}

// Deletes the slot's file (CFITSIO's fits_delete_file).
int Remove(char* name) noexcept {
  int handle = -1;
  Slot* slot = SlotOf(name, &handle);
  if (slot == nullptr || slot->reading) return FILE_NOT_OPENED;
  return platform::RemoveFile(slot->path) ? 0 : FILE_NOT_OPENED;
}

int Size(int handle, LONGLONG* size) noexcept {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return READ_ERROR;
  long long onDisk = 0;
  if (const int error = platform::SizeOfFile(slot->file, onDisk); error != 0) {
    Fail(*slot, error);
    return READ_ERROR;
  }
  const long long gathered = slot->bufferStart + static_cast<long long>(slot->buffered);
  *size = onDisk > gathered ? onDisk : gathered;
  return 0;
}

int FlushFile(int handle) noexcept {
  Slot* slot = SlotOf(handle);
  return slot != nullptr && Flush(*slot) ? 0 : WRITE_ERROR;
}

int Seek(int handle, LONGLONG offset) noexcept {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || offset < 0) return SEEK_ERROR;
  slot->position = offset;
  return 0;
}

int Read(int handle, void* buffer, long bytes) noexcept {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || !Flush(*slot)) return READ_ERROR;
  if (bytes < 0) return READ_ERROR;
  std::size_t done = 0;
  if (const int error = platform::ReadAt(slot->file, buffer, static_cast<std::size_t>(bytes),
                                         slot->position, done);
      error != 0) {
    Fail(*slot, error);
    return READ_ERROR;
  }
  if (done == 0 && bytes > 0) return END_OF_FILE;
  if (done != static_cast<std::size_t>(bytes)) return READ_ERROR;
  slot->position += bytes;
  if (slot->position > slot->end) slot->end = slot->position;
  return 0;
}

// Gathers small contiguous writes; a write elsewhere in the file or one that
// does not fit sends the gathered bytes first. Large writes go straight to
// the file, together with the gathered bytes before them in one call.
int Write(int handle, void* data, long bytes) noexcept {
  Slot* slot = SlotOf(handle);
  if (slot == nullptr || slot->reading || slot->error != 0 || bytes < 0) return WRITE_ERROR;
  const std::size_t count = static_cast<std::size_t>(bytes);
  const bool contiguous =
      slot->position == slot->bufferStart + static_cast<long long>(slot->buffered);
  if (count >= kDirectBytes) {
    if (slot->buffered > 0 && contiguous) {
      if (!WriteAfterGathered(*slot, static_cast<const char*>(data), count)) return WRITE_ERROR;
    } else if (!Flush(*slot) ||
               !WriteAll(*slot, static_cast<const char*>(data), count, slot->position)) {
      return WRITE_ERROR;
    }
  } else {
    if (slot->buffered > 0 && (!contiguous || slot->buffered + count > kBufferBytes)) {
      if (!Flush(*slot)) return WRITE_ERROR;
    }
    if (slot->buffered == 0) slot->bufferStart = slot->position;
    std::memcpy(slot->buffer.get() + slot->buffered, data, count);
    slot->buffered += count;
  }
  slot->position += bytes;
  if (slot->position > slot->end) slot->end = slot->position;
  return 0;
}

// Registers the driver with CFITSIO once, after CFITSIO has set up its own.
bool Registered() {
  static const bool registered = [] {
    char prefix[sizeof kPrefix];
    std::memcpy(prefix, kPrefix, sizeof kPrefix);
    if (fits_init_cfitsio() != 0) return false;
    return fits_register_driver(prefix, Init, Shutdown, SetOptions, GetOptions, GetVersion,
                                CheckFile, Open, Create, Truncate, Close, Remove, Size, FlushFile,
                                Seek, Read, Write) == 0;
  }();
  return registered;
}

}  // namespace

DriverFile::DriverFile(const std::string& path, Use use) {
  if (!Registered()) return;
  Queue().Start();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (gSlots[i].reserved.load(std::memory_order_relaxed)) continue;
    // The path is set before the slot is published to CFITSIO's calls.
    if (!gSlots[i].reserved.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      continue;
    }
    try {
      gSlots[i].path = path;
      // The buffer is made here, in C++ code, and kept with the slot.
      if (!gSlots[i].buffer) gSlots[i].buffer = std::make_unique<char[]>(kBufferBytes);
    } catch (...) {
      gSlots[i].path.clear();
      gSlots[i].reserved.store(false, std::memory_order_release);
      throw;
    }
    gSlots[i].error = 0;
    gSlots[i].reading = use == Use::kRead;
    slot_ = i;
    name_ = kPrefix + std::to_string(i);
    return;
  }
}

DriverFile::~DriverFile() {
  if (slot_ < 0) return;
  Slot& slot = gSlots[slot_];
  if (slot.file !=
      platform::kNoFile) {  // CFITSIO never closed it (it failed before opening completed)
    platform::CloseFile(slot.file);
    slot.file = platform::kNoFile;
  }
  slot.buffered = 0;
  slot.path.clear();
  slot.reserved.store(false, std::memory_order_release);
}

void SetFlushToDiskOnClose(bool flush) { gFlushToDisk.store(flush); }

void SetWriteBehindThreshold(long long bytes) {
  gThreshold.store(bytes < 0 ? 0 : bytes, std::memory_order_relaxed);
  gBytesClosed.store(0, std::memory_order_relaxed);
}

int DriverFile::ErrorNumber() const { return slot_ < 0 ? 0 : gSlots[slot_].error; }

std::string DriverFile::SystemError() const {
  if (slot_ < 0) {
    return Registered() ? "too many output files open at once"
                        : "CFITSIO did not accept the output file driver";
  }
  const int error = gSlots[slot_].error;
  return error == 0 ? std::string() : platform::ErrorText(error);
}

}  // namespace orvane::fits_output
