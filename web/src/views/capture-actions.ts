// The capture actions of the Home box and the quick-capture dialog: store a
// draft, organise a capture into a staged proposal, paste from the clipboard,
// the voice button, and the Memory page's question search.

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
export const VOICE_HINT = '先在「语音输入」中准备本地语音模型，再回首页开口说。Windows 的 Win H 也能直接听写到输入框。';

/** Whether a text holds only white space (or nothing). */
export function isBlank(text: string): boolean {
  return text.trim() === '';
}

export async function storeCapture(shell: Shell, organise: boolean): Promise<void> {
  const state = shell.get();
  if (isBlank(state.draft) || state.busy) return;
  const generation = state.generation;
  shell.set({ busy: true, error: '' });
  try {
    const before = new Set((state.snapshot.captures ?? []).map((capture) => capture.id));
    const snapshot = await shell.call<Snapshot>('begin_text_capture', { text: state.draft, inputType: state.draftType });
    if (!shell.current(generation)) return;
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
  } catch (error) {
    if (shell.current(generation)) shell.setError(messageOf(error));
  } finally {
    if (shell.current(generation)) shell.set({ busy: false });
  }
}

export async function organiseCapture(shell: Shell, capture: Capture, callerSetBusy: boolean): Promise<void> {
  const generation = shell.get().generation;
  shell.set({ organisingId: capture.id, error: '', ...(callerSetBusy ? {} : { busy: true }) });
  shell.clearToast();
  const stillHere = () => shell.current(generation) && shell.get().app === 'ready';
  try {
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
    if (!shell.current(generation)) return;
    const record = (staged.proposals ?? []).find((r) => r.captureId === capture.id && r.status === 'PENDING');
    shell.set({ snapshot: staged, reviewId: record?.id ?? '', page: 'Inbox', detailId: '' });
  } catch (error) {
    if (shell.current(generation)) {
      shell.set({ error: `${messageOf(error)} ${CAPTURE_KEPT}`, page: 'Inbox', detailId: '' });
    }
  } finally {
    if (shell.current(generation)) shell.set({ busy: false, organisingId: '' });
  }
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

export async function questionSearch(shell: Shell): Promise<void> {
  const state = shell.get();
  if (state.busy || isBlank(state.question)) return;
  const generation = state.generation;
  const question = state.question.trim();
  shell.set({ busy: true, error: '' });
  const sameQuestion = () => shell.current(generation) && shell.get().question.trim() === question;
  try {
    const result = await shell.deps.pipeline.parseQuery(shell.savedModel(), shell.call, question);
    if (sameQuestion()) shell.set({ interpretation: { search: result.search, region: result.region } });
  } catch (error) {
    if (sameQuestion()) shell.setError(messageOf(error));
  } finally {
    if (shell.current(generation)) shell.set({ busy: false });
  }
}
