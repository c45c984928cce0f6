// The shell service: holds the page state, performs the vault screens'
// actions, navigation, toasts and the error line, the undo, and the
// background re-check. Screens read the state through useShell() and call
// these methods; every asynchronous action notes the generation at its start
// and drops its result once a reset has moved it on. Data-changing actions of
// every screen go through run(), which holds the busy flag for them.
//
// The shell imports no screen: the screens' own actions and fields live with
// them and take the shell as an argument.

import { hasToken, messageOf, storeToken, type CommandCall, type TokenStore } from './api';
import type { CapturePipeline } from './pipeline-port';
import {
  emptySnapshot,
  hostDefaultAi,
  initialState,
  undoCandidate,
  unconfiguredSync,
  type PageName,
  type PageState,
} from './state';
import { Store, type Patch } from './store';
import { isSecret, type AiConfig, type Entity, type Snapshot, type SyncStatus, type VaultStatus, type VoiceStatus } from './types';

export const TOAST_MS = 5000;
export const RECHECK_MS = 30000;
/** Largest backup or export file the page reads (128 MiB). */
export const MAX_FILE_BYTES = 134217728;

export const SHORT_PASSWORD = '主密码至少 12 个字符';
export const PASSWORD_MISMATCH = '两次密码不一致';
export const FILE_TOO_LARGE = '文件超过 128 MiB';
export const REMOTE_DIFFERENT = 'REMOTE_VAULT_DIFFERENT';
export const REMOTE_DIFFERENT_BACKGROUND = '远端是另一份记忆库，请在同步设置中导入';

export interface ShellDeps {
  call: CommandCall;
  store: TokenStore;
  pipeline: CapturePipeline;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  /** Whether the page is visible (the re-check runs only then). */
  visible: () => boolean;
  readClipboard: () => Promise<string>;
  /** Moves the keyboard focus to an element id once the page has drawn. */
  focus: (elementId: string) => void;
  now: () => Date;
}

export interface RunOptions {
  /** The caller already holds the busy flag (an organise right after a store): neither test nor set it. */
  joined?: boolean;
  /**
   * Where a failure's message goes, while the generation is unchanged; the
   * error line when not given.
   */
  fail?: (message: string, current: () => boolean) => void | Promise<void>;
  /** Set together with clearing the busy flag at the end. */
  done?: Partial<PageState>;
}

export class Shell {
  private readonly store = new Store<PageState>(initialState());
  private readonly resetListeners: (() => void)[] = [];
  private toastTimer: unknown = null;
  private recheckRunning = false;

  constructor(readonly deps: ShellDeps) {}

  // --- state ---------------------------------------------------------------

  get = (): PageState => this.store.get();

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  set(patch: Patch<PageState>): void {
    this.store.set(patch);
  }

  private get state(): PageState {
    return this.store.get();
  }

  /** Runs `listener` on every reset, after the shell's own fields are reset. */
  onReset(listener: () => void): void {
    this.resetListeners.push(listener);
  }

  get call(): CommandCall {
    return this.deps.call;
  }

  /** Whether an action that began at `generation` may still apply its result. */
  current(generation: number): boolean {
    return this.state.generation === generation;
  }

  /**
   * A user action that changes data or calls the model: ignored while busy;
   * otherwise sets busy, clears the error line and runs `action`, whose
   * `current()` tells whether a reset has happened since. A failure goes to
   * `fail` or the error line, and busy is cleared at the end, both only while
   * the generation is unchanged (after a reset the reset has cleared them).
   */
  async run(action: (current: () => boolean) => Promise<void>, options: RunOptions = {}): Promise<void> {
    if (!options.joined && this.state.busy) return;
    const generation = this.state.generation;
    const current = () => this.current(generation);
    this.set(options.joined ? { error: '' } : { busy: true, error: '' });
    try {
      await action(current);
    } catch (error) {
      if (current()) {
        const message = messageOf(error);
        if (options.fail) await options.fail(message, current);
        else this.setError(message);
      }
    } finally {
      if (current()) this.set({ busy: false, ...options.done });
    }
  }

  /** The saved model settings, the host default when none were loaded. */
  savedModel(): AiConfig {
    return this.state.savedAi ?? hostDefaultAi();
  }

  // --- notices -------------------------------------------------------------

  showToast(text: string): void {
    if (this.toastTimer !== null) this.deps.clearTimeout(this.toastTimer);
    this.toastTimer = this.deps.setTimeout(() => {
      this.toastTimer = null;
      this.set({ toast: '' });
    }, TOAST_MS);
    this.set({ toast: text });
  }

  clearToast(): void {
    if (this.toastTimer !== null) this.deps.clearTimeout(this.toastTimer);
    this.toastTimer = null;
    if (this.state.toast !== '') this.set({ toast: '' });
  }

  setError(text: string): void {
    this.set({ error: text });
  }

  clearError(): void {
    if (this.state.error !== '') this.set({ error: '' });
  }

  setBusy(busy: boolean): void {
    this.set({ busy });
  }

  takeSnapshot(snapshot: Snapshot): void {
    this.set({ snapshot });
  }

  // --- start-up and the vault screens ---------------------------------------

  /** Runs once the page is drawn, and again after the access form is sent. */
  async startUp(): Promise<void> {
    if (!hasToken(this.deps.store)) {
      this.set({ app: 'access' });
      return;
    }
    try {
      const status = await this.call<VaultStatus>('vault_status');
      const app = !status.exists ? 'create' : status.unlocked ? 'ready' : 'unlock';
      this.set({ idleMinutes: status.idleMinutes ?? 0, app });
      if (app === 'ready') {
        await this.reload();
        await this.statusRefresh();
      }
    } catch (error) {
      this.set({ error: messageOf(error), app: 'access' });
    }
  }

  async submitAccess(token: string): Promise<void> {
    this.clearError();
    storeToken(this.deps.store, token.trim());
    await this.startUp();
  }

  /** Sends the create or unlock form with the passwords as typed. */
  async createOrUnlock(password: string, passwordRepeat: string): Promise<void> {
    const state = this.state;
    if (state.busy || (state.app !== 'create' && state.app !== 'unlock')) return;
    const creating = state.app === 'create';
    this.set({ busy: true, error: '' });
    let vaultCommandFailed = false;
    try {
      if (creating) {
        if (password.length < 12) throw new Error(SHORT_PASSWORD);
        if (passwordRepeat !== password) throw new Error(PASSWORD_MISMATCH);
      }
      try {
        await this.call(creating ? 'initialize_vault' : 'unlock_vault', { password });
      } catch (error) {
        vaultCommandFailed = true;
        throw error;
      }
      const snapshot = await this.call<Snapshot>('load_snapshot');
      this.set({ snapshot, app: 'ready' });
      await this.statusRefresh();
      await this.reload();
    } catch (error) {
      this.set({ error: messageOf(error) });
      // The vault command can fail after the vault itself was created or
      // unlocked (the self-hosted sync setup runs last); asking the server
      // again brings the page to the state the vault is really in.
      if (vaultCommandFailed) await this.followVault();
    } finally {
      this.set({ busy: false });
    }
  }

  /**
   * After a vault command reported a failure: when the vault is in fact
   * unlocked now, go on to the ready state and keep the message shown.
   */
  private async followVault(): Promise<void> {
    try {
      const status = await this.call<VaultStatus>('vault_status');
      if (!status.unlocked) return;
      const error = this.state.error;
      this.set({ idleMinutes: status.idleMinutes ?? 0, app: 'ready' });
      await this.reload();
      await this.statusRefresh();
      if (this.state.error === '') this.set({ error });
    } catch {
      // The first message stays; the state stays as it was.
    }
  }

  /**
   * Restores an encrypted backup (vault screens and Settings). `askPassword`
   * shows the password dialog and answers null on cancel.
   */
  async restoreBackup(file: File, askPassword: () => Promise<string | null>): Promise<void> {
    this.clearError();
    if (file.size > MAX_FILE_BYTES) {
      this.setError(FILE_TOO_LARGE);
      return;
    }
    let restoreFailed = false;
    try {
      const payload = await file.text();
      const password = await askPassword();
      if (password === null || password === '') return;
      let snapshot: Snapshot;
      try {
        snapshot = await this.call<Snapshot>('import_backup', { payload, password });
      } catch (error) {
        restoreFailed = true;
        throw error;
      }
      this.set({ snapshot, app: 'ready' });
      await this.reload();
      this.showToast('加密备份已恢复');
    } catch (error) {
      this.setError(messageOf(error));
      if (restoreFailed) await this.followVault();
    }
  }

  /** Loads the snapshot, the model settings and the sync status. */
  async reload(): Promise<void> {
    const generation = this.state.generation;
    const snapshot = await this.call<Snapshot>('load_snapshot');
    if (!this.current(generation)) return;
    const saved = snapshot.aiConfig ? { ...snapshot.aiConfig } : hostDefaultAi();
    this.set({ snapshot, savedAi: saved, aiForm: { ...saved } });
    const sync = await this.call<SyncStatus>('sync_status');
    if (this.current(generation)) this.set({ syncStatus: sync });
  }

  async statusRefresh(): Promise<void> {
    const generation = this.state.generation;
    try {
      const voice = await this.call<VoiceStatus>('voice_status');
      if (this.current(generation) && this.state.app === 'ready') this.set({ voice });
    } catch {
      // Voice input is optional; its status failing changes nothing.
    }
  }

  async lock(): Promise<void> {
    try {
      await this.call('lock_vault');
      this.reset();
      this.set({ app: 'unlock' });
    } catch (error) {
      this.setError(messageOf(error));
    }
  }

  /**
   * Forgets everything of the unlocked vault, here and in the page stores;
   * the page (and the filters the page stores keep) stay.
   */
  reset(): void {
    if (this.toastTimer !== null) this.deps.clearTimeout(this.toastTimer);
    this.toastTimer = null;
    this.set((state) => ({
      editorOpen: false,
      editorEntity: null,
      quickOpen: false,
      generation: state.generation + 1,
      snapshot: emptySnapshot(),
      draft: '',
      draftType: 'text',
      detailId: '',
      graphRoot: '',
      reviewId: '',
      organisingId: '',
      toast: '',
      error: '',
      backgroundSyncError: '',
      syncStatus: unconfiguredSync(),
      busy: false,
      savedAi: null,
      aiForm: null,
    }));
    for (const listener of this.resetListeners) listener();
  }

  // --- navigation ------------------------------------------------------------

  openPage(page: PageName): void {
    const patch: Partial<PageState> = { page, detailId: '', reviewId: '', error: '' };
    if (page === 'Explore') patch.graphRoot = chooseGraphRoot(this.state);
    this.set(patch);
  }

  openMemoryDetail(entityId: string): void {
    this.set({ detailId: entityId, page: 'Memory', reviewId: '', error: '' });
  }

  openEditor(entity: Entity | null): void {
    if (this.state.app !== 'ready') return;
    this.set((state) => ({ editorOpen: true, editorEntity: entity, editorKey: state.editorKey + 1 }));
  }

  closeEditor(): void {
    this.set({ editorOpen: false, editorEntity: null });
  }

  editorSaved(snapshot: Snapshot, entityId: string): void {
    if (this.state.app !== 'ready') return;
    this.set({ snapshot, editorOpen: false, editorEntity: null });
    this.openMemoryDetail(entityId);
    this.showToast(entityId !== '' ? '已保存' : '已删除');
  }

  openGraphAt(entityId: string): void {
    this.set({ detailId: '', graphRoot: entityId, page: 'Explore' });
  }

  /** Puts a proposal record under review in the Inbox. */
  review(recordId: string): void {
    this.set({ reviewId: recordId });
  }

  // --- undo ------------------------------------------------------------------

  async undo(): Promise<void> {
    const candidate = undoCandidate(this.state.snapshot);
    if (!candidate) return;
    await this.run(async (current) => {
      const snapshot = await this.call<Snapshot>('undo_proposal', { proposalId: candidate.id });
      if (!current()) return;
      this.set({ snapshot, detailId: '', reviewId: candidate.id, page: 'Inbox' });
      this.showToast('已撤销，提案已回到待确认');
    });
  }

  // --- background re-check -------------------------------------------------------

  async recheck(): Promise<void> {
    const state = this.state;
    if (state.app !== 'ready' || state.busy || this.recheckRunning || !this.deps.visible()) return;
    const generation = state.generation;
    const revision = state.snapshot.revision;
    const stillHere = () => this.current(generation) && this.state.app === 'ready';
    this.recheckRunning = true;
    try {
      const status = await this.call<VaultStatus>('vault_status');
      if (!stillHere()) return;
      this.set({ idleMinutes: status.idleMinutes ?? 0 });
      if (!status.unlocked) {
        this.reset();
        this.set({ app: 'unlock' });
        return;
      }
      this.set({ rechecking: true });
      let sync = await this.call<SyncStatus>('sync_status');
      if (!stillHere()) return;
      this.set({ syncStatus: sync });
      if (sync.automatic && sync.conflicts.length === 0) {
        try {
          sync = await this.call<SyncStatus>('sync_run');
          if (!stillHere()) return;
          this.set({ syncStatus: sync, backgroundSyncError: '' });
        } catch (error) {
          if (this.current(generation)) {
            const message = messageOf(error);
            this.set({ backgroundSyncError: message === REMOTE_DIFFERENT ? REMOTE_DIFFERENT_BACKGROUND : message });
          }
        }
      }
      const snapshot = await this.call<Snapshot>('load_snapshot');
      const now = this.state;
      if (
        stillHere() &&
        !now.busy &&
        now.snapshot.revision === revision &&
        snapshot.revision !== revision
      ) {
        this.set({ snapshot });
      }
    } catch (error) {
      if (this.current(generation)) this.setError(messageOf(error));
    } finally {
      this.recheckRunning = false;
      if (this.state.rechecking) this.set({ rechecking: false });
    }
  }

  // --- quick capture -------------------------------------------------------------

  closeQuickCapture(): void {
    this.set({ quickOpen: false });
  }
}

/** The graph root when Explore is opened from the navigation. */
export function chooseGraphRoot(state: Pick<PageState, 'snapshot' | 'detailId' | 'graphRoot'>): string {
  const entities = state.snapshot.entities;
  const detail = entities.find((entity) => entity.id === state.detailId && !isSecret(entity));
  if (detail) return detail.id;
  if (state.graphRoot !== '') return state.graphRoot;
  const ends = new Set<string>();
  for (const relation of state.snapshot.relations) {
    ends.add(relation.sourceId);
    ends.add(relation.targetId);
  }
  const linked = entities.find((entity) => !isSecret(entity) && ends.has(entity.id));
  if (linked) return linked.id;
  return entities.find((entity) => !isSecret(entity))?.id ?? '';
}
