/*
 * Thin POSIX wrappers for the vault's file work, each answering success as a bool or enum rather
 * than an error code. Descriptor owns one descriptor and closes it when released, so early returns
 * never leak it, and retry repeats any call that a signal interrupts. copy_durably chains them in
 * order: open the source, create the target exclusively, copy in chunks with write_all, fsync,
 * close, then fsync the parent folder, deleting the target if any step fails.
 */
#include "vault/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "crypto/random.h"

namespace vault::files {
namespace {

// Retries a call interrupted by a signal.
template <class F>
auto retry(F&& f) {
  // decltype(f()) lets the one loop serve both int (open, fsync) and ssize_t (read, write); a
  // negative result with any errno other than EINTR is handed back with errno intact.
  decltype(f()) r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare name such as "vault.db" has an empty parent, so "." is used and the current folder gets
  // synced.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // The self-check keeps `x = std::move(x)` from closing the descriptor it is about to keep.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() { close(); }

bool Descriptor::close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  // fd_ is cleared before ::close, so a second close() or the destructor returns true without
  // closing a number that may already be reused.
  fd_ = -1;
  // Linux releases the descriptor even when close reports EINTR; it is
  // never retried.
  return ::close(fd) == 0;
}

bool exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool create_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return true;
  std::filesystem::path prefix;
  for (const auto& part : dir) {
    prefix /= part;
    // For "/a/b/" the parts are "/", "a", "b" and "" and the prefix grows "/", "/a", "/a/b"; the
    // root and the empty trailing part are skipped.
    if (part == "/" || part.empty()) continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return false;
    struct stat st;
    // EEXIST alone is not enough: stat (following links) must show a folder, so an existing
    // regular file of that name fails.
    if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

Removal remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return Removal::removed;
  return errno == ENOENT ? Removal::missing : Removal::failed;
}

std::optional<TempFile> create_temp_file(const std::filesystem::path& dir) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Enough draws that only a folder that refuses new files fails here.
  for (int attempt = 0; attempt < 128; ++attempt) {
    std::uint8_t random[6];
    crypto::random_bytes(random);
    std::string name = ".tmp";
    // 62 letters and digits; the slight bias of the modulo does not matter
    // for a name that only has to be unused.
    for (std::uint8_t b : random) name.push_back(alphabet[b % 62]);
    std::filesystem::path path = dir / name;
    // O_EXCL with O_NOFOLLOW refuses any existing name, a symbolic link included, so the file
    // opened is always newly made.
    int fd = retry([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); });
    if (fd >= 0) return TempFile{Descriptor(fd), std::move(path)};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = retry([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    // A zero-byte write counts as failure so the loop cannot spin forever; an empty span returns
    // true without calling write.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sync_file(int fd) {
  return retry([&] { return ::fsync(fd); }) == 0;
}

bool sync_file(const std::filesystem::path& path) {
  Descriptor fd(retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  // When fsync fails the && skips the explicit close and the destructor closes instead; true needs
  // both fsync and close to succeed.
  return fd.valid() && sync_file(fd.get()) && fd.close();
}

bool sync_directory(const std::filesystem::path& dir) {
  Descriptor fd(retry([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  return fd.valid() && sync_file(fd.get()) && fd.close();
}

bool write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // The mode 0600 applies only when the file is created; an existing file is truncated and keeps
  // its mode.
  Descriptor fd(retry([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }));
  return fd.valid() && write_all(fd.get(), bytes) && fd.close();
}

bool copy_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  Descriptor in(retry([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!in.valid()) return false;
  struct stat st;
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // O_EXCL makes an existing target fail here, before the unlink further down can be reached, so
  // an existing file is never deleted.
  Descriptor out(retry([&] { return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
  if (!out.valid()) return false;
  bool ok = true;
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    ssize_t n = retry([&] { return ::read(in.get(), chunk.data(), chunk.size()); });
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!write_all(out.get(), std::span(chunk.data(), static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  ok = ok && sync_file(out.get());
  // close runs even after an earlier failure so the descriptor is released before the unlink; a
  // close error also fails the copy.
  ok = out.close() && ok;
  ok = ok && sync_directory(folder_of(to));
  // A failed folder sync also removes the fully written copy.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

}  // namespace vault::files
