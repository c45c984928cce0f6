#pragma once
// The file operations of the vault: private folders and files, temporary
// files replaced into place, durable copies. Files are created readable by
// their owner only (0600) and folders accessible by their owner only (0700),
// before the process's file-creation mask. The error details of the
// operating system are not kept: each caller reports its own message.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vault::files {

// An open file descriptor, closed when released.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false when closing reports an error.
  bool close();

 private:
  int fd_ = -1;
};

// Whether the metadata of the path can be read (symbolic links followed).
bool exists(const std::filesystem::path& path);

// Creates the folder and every missing ancestor with mode 0700; an existing
// folder is fine. False when one cannot be created or is no folder.
bool create_directories(const std::filesystem::path& dir);

enum class Removal { removed, missing, failed };
// Deletes a file (never a folder).
Removal remove_file(const std::filesystem::path& path);

// Creates a new file ".tmp" + six random letters and digits in `dir`,
// exclusively and with mode 0600, drawing another name while one is taken.
struct TempFile {
  Descriptor fd;
  std::filesystem::path path;
};
std::optional<TempFile> create_temp_file(const std::filesystem::path& dir);

bool write_all(int fd, std::span<const std::uint8_t> bytes);

// Flushes a file's data and metadata to stable storage.
bool sync_file(int fd);
bool sync_file(const std::filesystem::path& path);
// Flushes a folder's entries (after a rename or a new file in it).
bool sync_directory(const std::filesystem::path& dir);

// Creates or empties the file (mode 0600 when created) and writes the bytes;
// no flush.
bool write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Copies a file byte for byte to a new file (mode 0600, created
// exclusively), flushes the copy and its folder. A partial copy is removed.
bool copy_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vault::files
