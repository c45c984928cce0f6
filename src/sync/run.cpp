// The sync run and adoption.

#include "sync/run.h"

#include "domain/records/ids.h"
#include "sync/merge.h"
#include "sync/settings.h"

namespace corvanta::sync {

namespace {

// The merge base when the state has no baseline, which is the case on the first sync and after
// configure switched to another target.
domain::Snapshot empty_snapshot() { return domain::Snapshot{}; }

// Records a successful sync: the new baseline, the time, no open conflicts.
core::Outcome<Status> finish(vault::VaultService& vault, State state, domain::Snapshot baseline) {
  state.baseline = std::move(baseline);
  state.lastSync = domain::now();
  state.conflicts.clear();
  if (auto m = write(vault, state)) return core::fail(*m);
  return view(state, {});
}

}  // namespace

core::Outcome<Status> run(vault::VaultService& vault, const std::optional<std::string>& strategy,
                          const Connect& connect) {
  if (!vault.unlocked()) return core::fail("Vault 已锁定");
  // Checked before any state read or network request, so a bad word costs nothing.
  if (strategy && *strategy != "local" && *strategy != "remote") return core::fail("冲突选择无效");
  auto stored = read(vault);
  if (!stored) return stored.failure();
  // Never configured is a status, not a failure.
  if (!stored->has_value()) return unconfigured();
  State state = std::move(**stored);

  auto remote = connect();
  if (!remote) return remote.failure();
  auto loaded = vault.load();
  if (!loaded) return loaded.failure();
  domain::Snapshot local = portable(std::move(*loaded));

  auto downloaded = (*remote)->download(state.config);
  if (!downloaded) return downloaded.failure();

  // No remote file. With a baseline this is a deletion and the run stops. Without one, the local
  // records are uploaded as a creation (no ETag, so "If-None-Match: *"), and they become the
  // baseline.
  if (!downloaded->has_value()) {
    // The remote was deleted after a sync: nothing is recreated until the
    // user connects again and so drops the baseline.
    if (state.baseline) return core::fail("远端文件被删除，已暂停上传；重新连接后可创建新副本");
    auto text = vault.sync_backup(local);
    if (!text) return text.failure();
    if (auto m = (*remote)->upload(state.config, *text, std::nullopt)) return core::fail(*m);
    return finish(vault, std::move(state), std::move(local));
  }
  const RemoteFile& file = **downloaded;

  auto decoded = vault.decode_sync(file.text);
  if (!decoded) return decoded.failure();
  domain::Snapshot theirs = portable(std::move(*decoded));
  const domain::Snapshot none = empty_snapshot();
  // `none` is a local that outlives `base`, so the reference stays valid through the merge.
  const domain::Snapshot& base = state.baseline ? *state.baseline : none;

  auto merged = merge(base, local, theirs, strategy);
  if (!merged) return merged.failure();

  // Conflicts without a chosen side: only the labels are stored, and the status carries them.
  // Baseline, remote and local records stay as they were.
  if (!strategy && !merged->labels.empty()) {
    // Conflicts wait for the user: nothing is uploaded or stored.
    state.conflicts = merged->labels;
    if (auto m = write(vault, state)) return core::fail(*m);
    return view(state, std::move(merged->labels));
  }

  if (strategy) {
    // With a chosen side, the remote text is kept before anything can overwrite it.
    if (auto m = vault.preserve_sync(file.text)) return core::fail(*m);
  }

  auto same_as_remote = equal(merged->snapshot, theirs);
  if (!same_as_remote) return same_as_remote.failure();
  // Uploads only when the merge changed the remote records. "If-Match" with the downloaded ETag
  // turns a concurrent remote change into a failure before the local store.
  if (!*same_as_remote) {
    auto text = vault.sync_backup(merged->snapshot);
    if (!text) return text.failure();
    if (auto m = (*remote)->upload(state.config, *text, file.etag)) return core::fail(*m);
  }

  auto same_as_local = equal(merged->snapshot, local);
  if (!same_as_local) return same_as_local.failure();
  if (!*same_as_local) {
    // A clone, because the merged snapshot itself is moved into the new baseline below.
    auto stored_now = vault.apply_sync(domain::Snapshot::clone(merged->snapshot));
    if (!stored_now) return stored_now.failure();
  }

  // The merged records now match both sides and become the baseline.
  return finish(vault, std::move(state), std::move(merged->snapshot));
}

core::Outcome<Status> run(vault::VaultService& vault, const std::optional<std::string>& strategy) {
  return run(vault, strategy, connect_http);
}

// Unlike run, there is no lock check of its own. The client is dropped before the restore, and the
// restored records, made portable, become the baseline.
core::Outcome<Status> adopt(vault::VaultService& vault, std::string_view password, const Connect& connect) {
  auto stored = read(vault);
  if (!stored) return stored.failure();
  if (!stored->has_value()) return core::fail("请先配置 WebDAV");
  State state = std::move(**stored);

  std::string text;
  {
    // The client lives only for the download.
    auto remote = connect();
    if (!remote) return remote.failure();
    auto downloaded = (*remote)->download(state.config);
    if (!downloaded) return downloaded.failure();
    if (!downloaded->has_value()) return core::fail("远端尚无记忆库");
    text = std::move((*downloaded)->text);
  }

  auto restored = vault.restore(text, password);
  if (!restored) return restored.failure();
  return finish(vault, std::move(state), portable(std::move(*restored)));
}

core::Outcome<Status> adopt(vault::VaultService& vault, std::string_view password) {
  return adopt(vault, password, connect_http);
}

}  // namespace corvanta::sync
