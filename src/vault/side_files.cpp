// The sealed side files beside the database: one EncryptedRecord each, sealed
// under the data key with the side file's name as its id and associated
// data, replaced through a temporary file that is flushed and renamed into
// place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "crypto/crypto_provider.h"
#include "crypto/encrypted_record.h"
#include "vault/files.h"
#include "vault/vault_service.h"

namespace vault {
namespace {

// The largest side file that is read, and so also the largest one written.
constexpr std::size_t max_side_file_bytes = 134217728;  // 128 MiB

}  // namespace

core::Check VaultService::seal_local(std::string_view name, std::span<const std::uint8_t> plaintext) {
  if (!unlocked()) return "Vault 已锁定";
  auto sealed = crypto::CryptoProvider::encrypt(key_, std::string(name), plaintext, crypto::bytes_of(name));
  if (!sealed) return sealed.message();

  std::filesystem::path path = side_file_path(database_, name);
  if (!path.has_parent_path()) return "数据目录不可用";
  auto temp = files::create_temp_file(path.parent_path());
  if (!temp) return "无法保存同步设置";

  auto fail = [&](const char* message) -> core::Check {
    temp->fd.close();
    files::remove_file(temp->path);
    return message;
  };

  std::string text;
  try {
    json::Writer w(text);
    crypto::write_json(w, *sealed);
  } catch (const std::logic_error&) {
    return fail("同步设置编码失败");
  }
  // A side file that `read_local` would refuse is never written.
  if (text.size() > max_side_file_bytes) return fail("同步设置超过容量限制");
  if (!files::write_all(temp->fd.get(), crypto::bytes_of(text))) return fail("同步设置写入失败");
  if (!files::sync_file(temp->fd.get())) return fail("同步设置写入失败");
  if (std::rename(temp->path.c_str(), path.c_str()) != 0) return fail("同步设置保存失败");
  temp->fd.close();
  return std::nullopt;
}

core::Outcome<std::optional<crypto::SecretBytes>> VaultService::read_local(std::string_view name) const {
  if (!unlocked()) return core::fail("Vault 已锁定");
  std::filesystem::path path = side_file_path(database_, name);
  if (!files::exists(path)) return std::optional<crypto::SecretBytes>();

  files::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return core::fail("同步设置读取失败");
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return core::fail("同步设置读取失败");
  // The size is looked at before anything is read, and the read stops one
  // byte past the limit, so an oversized file is never held in memory.
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_side_file_bytes)
    return core::fail("同步设置超过容量限制");
  std::string content;
  std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  content.resize(std::min(expected, max_side_file_bytes) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == content.size()) {
      if (content.size() > max_side_file_bytes) break;
      content.resize(std::min(content.size() * 2, max_side_file_bytes + 1));
    }
    ssize_t n = ::read(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::fail("同步设置读取失败");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  content.resize(done);
  if (content.size() > max_side_file_bytes) return core::fail("同步设置超过容量限制");

  auto record = crypto::parse_encrypted_record(content);
  if (!record) return core::fail("同步设置损坏");
  auto opened = crypto::CryptoProvider::decrypt(key_, *record, crypto::bytes_of(name));
  if (!opened) return opened.failure();
  return std::optional<crypto::SecretBytes>(std::move(*opened));
}

core::Check VaultService::clear_sync() {
  if (files::remove_file(side_file_path(database_, sync_state_name)) == files::Removal::failed) return "无法关闭同步";
  return std::nullopt;
}

}  // namespace vault
