#include "store/batched_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace store {
namespace {

// Writes are handed on once this much is held: the most that the default
// layer passes to one system call (it writes at most 128 KiB less one byte
// at a time, and a multiple of 128 KiB not at all), kept to whole pages.
constexpr std::size_t batch_limit = 0x1ffff & ~std::size_t{0xfff};

struct BatchedFile {
  sqlite3_file base;                 // first, so SQLite's pointer is ours
  sqlite3_file* real;                // the default layer's file, right after this struct
  std::vector<unsigned char>* held;  // writes not handed on yet (null: none kept for this file)
  sqlite3_int64 held_at;             // file offset of held->front()
  // The database file's bytes read ahead, valid only while the lock under
  // which they were read is held (null: no reading ahead for this file).
  std::vector<unsigned char>* ahead;
  sqlite3_int64 ahead_at;
  int lock_level;
  sqlite3_int64 size;  // the file's size while locked, -1 when not known
};

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs batched_vfs;
sqlite3_io_methods batched_methods;

BatchedFile* of(sqlite3_file* f) { return reinterpret_cast<BatchedFile*>(f); }
const sqlite3_io_methods* real_methods(BatchedFile* f) { return f->real->pMethods; }

// Hands on what is held, in one write.
int flush(BatchedFile* f) {
  if (f->held == nullptr || f->held->empty()) return SQLITE_OK;
  int rc = real_methods(f)->xWrite(f->real, f->held->data(), static_cast<int>(f->held->size()), f->held_at);
  f->held->clear();
  return rc;
}

// Forgets what was read ahead and the file's size.
void drop_ahead(BatchedFile* f) {
  if (f->ahead != nullptr) f->ahead->clear();
  f->size = -1;
}

int x_close(sqlite3_file* file) {
  BatchedFile* f = of(file);
  int flushed = flush(f);
  int rc = real_methods(f)->xClose(f->real);
  delete f->held;
  delete f->ahead;
  f->held = nullptr;
  f->ahead = nullptr;
  return flushed != SQLITE_OK ? flushed : rc;
}

// Reads of the database file are served from one run of up to
// `batch_limit` bytes read ahead at once, while a lock is held: no other
// connection can change the file while this one holds even a shared lock,
// and every change of the lock, and every write, truncation or file control
// of this connection, drops what was read ahead. A read that the run cannot
// hold, or one near the end of the file, goes straight through.
int x_read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  BatchedFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  if (f->ahead == nullptr || f->lock_level == SQLITE_LOCK_NONE || amount <= 0 ||
      static_cast<std::size_t>(amount) > batch_limit)
    return real_methods(f)->xRead(f->real, out, amount, offset);
  std::vector<unsigned char>& ahead = *f->ahead;
  auto from_ahead = [&] {
    return !ahead.empty() && offset >= f->ahead_at &&
           offset + amount <= f->ahead_at + static_cast<sqlite3_int64>(ahead.size());
  };
  if (!from_ahead()) {
    // A scan that walks the file backwards (pages taken again from the free
    // list come in falling order) is read ahead towards the front.
    bool backwards = !ahead.empty() && offset < f->ahead_at;
    ahead.clear();
    if (f->size < 0 && real_methods(f)->xFileSize(f->real, &f->size) != SQLITE_OK) f->size = -1;
    const auto window = static_cast<sqlite3_int64>(batch_limit);
    sqlite3_int64 start = backwards ? std::max<sqlite3_int64>(0, offset + amount - window) : offset;
    sqlite3_int64 run = std::min(window, f->size - start);
    if (f->size < 0 || run < offset + amount - start) return real_methods(f)->xRead(f->real, out, amount, offset);
    ahead.resize(static_cast<std::size_t>(run));
    if (real_methods(f)->xRead(f->real, ahead.data(), static_cast<int>(run), start) != SQLITE_OK) {
      ahead.clear();
      return real_methods(f)->xRead(f->real, out, amount, offset);
    }
    f->ahead_at = start;
  }
  std::memcpy(out, ahead.data() + (offset - f->ahead_at), static_cast<std::size_t>(amount));
  return SQLITE_OK;
}

int x_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  BatchedFile* f = of(file);
  drop_ahead(f);
  if (f->held == nullptr) return real_methods(f)->xWrite(f->real, data, amount, offset);
  std::vector<unsigned char>& held = *f->held;
  bool continues = !held.empty() && offset == f->held_at + static_cast<sqlite3_int64>(held.size());
  if (!continues || held.size() + static_cast<std::size_t>(amount) > batch_limit) {
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
    f->held_at = offset;
  }
  if (static_cast<std::size_t>(amount) > batch_limit) return real_methods(f)->xWrite(f->real, data, amount, offset);
  auto bytes = static_cast<const unsigned char*>(data);
  held.insert(held.end(), bytes, bytes + amount);
  return SQLITE_OK;
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  BatchedFile* f = of(file);
  drop_ahead(f);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xTruncate(f->real, size);
}

int x_sync(sqlite3_file* file, int flags) {
  BatchedFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xSync(f->real, flags);
}

int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  BatchedFile* f = of(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xFileSize(f->real, size);
}

int x_lock(sqlite3_file* file, int level) {
  BatchedFile* f = of(file);
  drop_ahead(f);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  int rc = real_methods(f)->xLock(f->real, level);
  if (rc == SQLITE_OK) f->lock_level = level;
  return rc;
}

int x_unlock(sqlite3_file* file, int level) {
  BatchedFile* f = of(file);
  drop_ahead(f);
  // Until the layer below has answered, the lock may already be weaker.
  f->lock_level = SQLITE_LOCK_NONE;
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  int rc = real_methods(f)->xUnlock(f->real, level);
  if (rc == SQLITE_OK) f->lock_level = level;
  return rc;
}

int x_check_reserved_lock(sqlite3_file* file, int* out) {
  BatchedFile* f = of(file);
  return real_methods(f)->xCheckReservedLock(f->real, out);
}

int x_file_control(sqlite3_file* file, int op, void* arg) {
  BatchedFile* f = of(file);
  drop_ahead(f);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xFileControl(f->real, op, arg);
}

int x_sector_size(sqlite3_file* file) {
  BatchedFile* f = of(file);
  return real_methods(f)->xSectorSize(f->real);
}

int x_device_characteristics(sqlite3_file* file) {
  BatchedFile* f = of(file);
  return real_methods(f)->xDeviceCharacteristics(f->real);
}

// The shared-memory and mapping calls exist from versions 2 and 3 of a
// file's methods on; the default layer of this platform has version 3.
int x_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  BatchedFile* f = of(file);
  if (real_methods(f)->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  drop_ahead(f);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xShmMap(f->real, region, size, extend, out);
}

int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  BatchedFile* f = of(file);
  if (real_methods(f)->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  drop_ahead(f);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xShmLock(f->real, offset, n, flags);
}

void x_shm_barrier(sqlite3_file* file) {
  BatchedFile* f = of(file);
  if (real_methods(f)->iVersion < 2) return;
  flush(f);
  real_methods(f)->xShmBarrier(f->real);
}

int x_shm_unmap(sqlite3_file* file, int remove) {
  BatchedFile* f = of(file);
  if (real_methods(f)->iVersion < 2) return SQLITE_OK;
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xShmUnmap(f->real, remove);
}

int x_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  BatchedFile* f = of(file);
  if (real_methods(f)->iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return real_methods(f)->xFetch(f->real, offset, amount, out);
}

int x_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  BatchedFile* f = of(file);
  if (real_methods(f)->iVersion < 3) return SQLITE_OK;
  return real_methods(f)->xUnfetch(f->real, offset, page);
}

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  BatchedFile* f = of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->held = nullptr;
  f->held_at = 0;
  f->ahead = nullptr;
  f->ahead_at = 0;
  f->lock_level = SQLITE_LOCK_NONE;
  f->size = -1;
  int rc = real_vfs->xOpen(real_vfs, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  if (f->real->pMethods == nullptr) return SQLITE_CANTOPEN;
  // Only the database and its rollback journal see the long runs of page
  // writes; other files go straight through.
  if (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) {
    f->held = new (std::nothrow) std::vector<unsigned char>();
    if (f->held != nullptr) f->held->reserve(batch_limit);
  }
  if (flags & SQLITE_OPEN_MAIN_DB) f->ahead = new (std::nothrow) std::vector<unsigned char>();
  f->base.pMethods = &batched_methods;
  return SQLITE_OK;
}

void register_layer() {
  real_vfs = sqlite3_vfs_find(nullptr);
  if (real_vfs == nullptr) std::abort();
  batched_vfs = *real_vfs;
  batched_vfs.pNext = nullptr;
  batched_vfs.zName = "corvanta-batched";
  batched_vfs.szOsFile = static_cast<int>(sizeof(BatchedFile)) + real_vfs->szOsFile;
  // The other members (names, access, randomness, time, system calls)
  // pass straight to the default layer, which needs only its own data.
  batched_vfs.xOpen = x_open;

  batched_methods = sqlite3_io_methods{};
  batched_methods.iVersion = 3;
  batched_methods.xClose = x_close;
  batched_methods.xRead = x_read;
  batched_methods.xWrite = x_write;
  batched_methods.xTruncate = x_truncate;
  batched_methods.xSync = x_sync;
  batched_methods.xFileSize = x_file_size;
  batched_methods.xLock = x_lock;
  batched_methods.xUnlock = x_unlock;
  batched_methods.xCheckReservedLock = x_check_reserved_lock;
  batched_methods.xFileControl = x_file_control;
  batched_methods.xSectorSize = x_sector_size;
  batched_methods.xDeviceCharacteristics = x_device_characteristics;
  batched_methods.xShmMap = x_shm_map;
  batched_methods.xShmLock = x_shm_lock;
  batched_methods.xShmBarrier = x_shm_barrier;
  batched_methods.xShmUnmap = x_shm_unmap;
  batched_methods.xFetch = x_fetch;
  batched_methods.xUnfetch = x_unfetch;
  if (sqlite3_vfs_register(&batched_vfs, 0) != SQLITE_OK) std::abort();
}

}  // namespace

const char* batched_vfs_name() {
  static std::once_flag once;
  std::call_once(once, register_layer);
  return batched_vfs.zName;
}

}  // namespace store
