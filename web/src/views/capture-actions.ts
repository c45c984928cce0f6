// The capture actions of the Home box and the quick-capture dialog: open the
// dialog, store a draft, organise a capture into a staged proposal (also from
// the Inbox), paste from the clipboard, and the voice button.

import { messageOf } from '../app/api';
import type { Shell } from '../app/shell';
import type { Capture, Snapshot } from '../app/types';
import { nowText } from '../labels/dates';

export const MAX_DRAFT = 10000;
export const CAPTURE_NOT_SAVED = '原文保存失败';
export const CAPTURE_KEPT = '原文已保留在待确认区。';
export const CLIPBOARD_EMPTY = '剪贴板里没有文字';
export const CLIPBOARD_TOO_LONG = '剪贴板超过 10000 字，请选取需要的内容';
export const DRAFT_TOO_LONG = '草稿加上剪贴板超过 10000 字，请先整理当前记录';
export const LOCKED_SHORTCUT = '先解锁记忆库，再使用快捷键记录。';
export const BUSY_SHORTCUT = '正在处理当前记录，请稍等。';
export const VOICE_HINT = '先在「语音输入」中准备本地语音模型，再回首页开口说。Windows 的 Win H 也能直接听写到输入框。';

/** Whether a text holds only white space (or nothing). */
export function isBlank(text: string): boolean {
  return text.trim() === '';
}

export type QuickMode = 'text' | 'clipboard' | 'voice';

/** Opens the quick-capture dialog (the keyboard shortcuts), for typed text, the clipboard or voice. */
export function openQuickCapture(shell: Shell, mode: QuickMode): void {
  if (shell.get().app !== 'ready') {
    shell.setError(LOCKED_SHORTCUT);
    return;
  }
  if (shell.get().busy) {
    shell.showToast(BUSY_SHORTCUT);
    return;
  }
  shell.set({ quickOpen: true });
  shell.deps.focus('quick-capture');
  if (mode === 'clipboard') void paste(shell);
  if (mode === 'voice') pressVoice(shell);
}

export async function storeCapture(shell: Shell, organise: boolean): Promise<void> {
  const state = shell.get();
  if (isBlank(state.draft)) return;
  await shell.run(async (current) => {
    const before = new Set((state.snapshot.captures ?? []).map((capture) => capture.id));
    const snapshot = await shell.call<Snapshot>('begin_text_capture', { text: state.draft, inputType: state.draftType });
    if (!current()) return;
    shell.set({ snapshot, draft: '', draftType: 'text', quickOpen: false });
    const created = (snapshot.captures ?? []).find((capture) => !before.has(capture.id));
    if (!created) throw new Error(CAPTURE_NOT_SAVED);
    shell.openPage('Inbox');
    shell.clearToast();
    if (organise) {
      await organiseCapture(shell, created, true);
    } else {
      shell.showToast('已存入待确认');
    }
  });
}

/**
 * Organises a capture into a staged proposal and puts it under review. The
 * store action calls it with `callerSetBusy`, keeping its busy flag.
 */
export async function organiseCapture(shell: Shell, capture: Capture, callerSetBusy = false): Promise<void> {
  await shell.run(
    async (current) => {
      shell.set({ organisingId: capture.id });
      shell.clearToast();
      const stillHere = () => current() && shell.get().app === 'ready';
      const snapshot = await shell.call<Snapshot>('load_snapshot');
      if (!stillHere()) return;
      shell.takeSnapshot(snapshot);
      const config = shell.savedModel();
      const { pipeline } = shell.deps;
      const proposal = await pipeline.parseCapture(config, shell.call, capture.rawText, {
        snapshot,
        now: nowText(shell.deps.now()),
      });
      if (!stillHere()) return;
      const fresh = await shell.call<Snapshot>('load_snapshot');
      if (!stillHere()) return;
      const content = pipeline.reconcile(proposal, fresh, capture.rawText);
      const staged = await shell.call<Snapshot>('stage_proposal', {
        captureId: capture.id,
        content,
        provider: config.model,
      });
      if (!current()) return;
      const record = (staged.proposals ?? []).find((r) => r.captureId === capture.id && r.status === 'PENDING');
      shell.set({ snapshot: staged, reviewId: record?.id ?? '', page: 'Inbox', detailId: '' });
    },
    {
      joined: callerSetBusy,
      fail: (message) => shell.set({ error: `${message} ${CAPTURE_KEPT}`, page: 'Inbox', detailId: '' }),
      done: { organisingId: '' },
    },
  );
}

export interface PasteResult {
  draft: string;
  draftType: 'text' | 'clipboard' | 'voice';
}

/** Joins clipboard text into the draft, or answers the message that stops it. */
export function joinClipboard(
  draft: string,
  draftType: PasteResult['draftType'],
  clipboard: string,
): PasteResult | string {
  if (isBlank(clipboard)) return CLIPBOARD_EMPTY;
  if (clipboard.length > MAX_DRAFT) return CLIPBOARD_TOO_LONG;
  const pasted = clipboard.trim();
  const hasDraft = !isBlank(draft);
  if (draft.length + pasted.length + (hasDraft ? 1 : 0) > MAX_DRAFT) return DRAFT_TOO_LONG;
  if (hasDraft) return { draft: `${draft}\n${pasted}`, draftType };
  return { draft: pasted, draftType: 'clipboard' };
}

export async function paste(shell: Shell): Promise<void> {
  if (shell.get().busy) return;
  const generation = shell.get().generation;
  try {
    const clipboard = await shell.deps.readClipboard();
    if (!shell.current(generation)) return;
    const state = shell.get();
    const joined = joinClipboard(state.draft, state.draftType, clipboard);
    if (typeof joined === 'string') throw new Error(joined);
    shell.set(joined);
    shell.deps.focus(shell.get().quickOpen ? 'quick-capture' : 'home-capture');
  } catch (error) {
    if (shell.current(generation)) shell.setError(messageOf(error));
  }
}

/** The voice button: this host has no voice input, so it points to Settings. */
export function pressVoice(shell: Shell): void {
  if (shell.get().busy) return;
  shell.closeQuickCapture();
  shell.openPage('Settings');
  shell.showToast(VOICE_HINT);
}
