#pragma once
// A scripted sync remote without sockets: one in-memory remote file with its
// version, kept as a server with ETag preconditions keeps it, and a log of
// what was asked of it. Several vaults can share one `FakeShare`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/transfer.h"

namespace fake_remote {

namespace sync = corvanta::sync;

struct FakeShare {
  std::optional<std::string> text;
  int version = 0;
  int connects = 0;
  int downloads = 0;
  struct Upload {
    std::string text;
    std::optional<std::string> etag;
  };
  std::vector<Upload> uploads;
  std::optional<std::string> download_failure;
  std::optional<std::string> upload_failure;
  // Runs between a run's download and its upload (another device syncing).
  std::function<void()> before_upload;

  std::string etag() const { return "\"v" + std::to_string(version) + "\""; }
};

class FakeRemote final : public sync::Remote {
 public:
  explicit FakeRemote(FakeShare& share) : share_(share) {}

  core::Outcome<std::optional<sync::RemoteFile>> download(const sync::Config&) override {
    ++share_.downloads;
    if (share_.download_failure) return core::fail(*share_.download_failure);
    if (!share_.text) return std::optional<sync::RemoteFile>();
    return std::optional<sync::RemoteFile>(sync::RemoteFile{*share_.text, share_.etag()});
  }

  core::Check upload(const sync::Config&, std::string_view text, const std::optional<std::string>& etag) override {
    if (share_.before_upload) std::exchange(share_.before_upload, nullptr)();
    share_.uploads.push_back({std::string(text), etag});
    if (share_.upload_failure) return share_.upload_failure;
    bool holds = etag ? share_.text && *etag == share_.etag() : !share_.text;
    if (!holds) return "远端又有更新，请重试同步";
    share_.text = std::string(text);
    ++share_.version;
    return std::nullopt;
  }

 private:
  FakeShare& share_;
};

// The `Connect` of a run against the share; counts the connections.
inline sync::Connect connect_to(FakeShare& share) {
  return [&share]() -> core::Outcome<std::unique_ptr<sync::Remote>> {
    ++share.connects;
    return std::unique_ptr<sync::Remote>(std::make_unique<FakeRemote>(share));
  };
}

}  // namespace fake_remote
