// The Inbox list: which captures wait, and in which state.
import type { Capture, ProposalRecord, Snapshot } from '../app/types';
import { INBOX_SOURCE_WORDS } from '../labels/review-labels';

/** The first pending proposal record of a capture, if any. */
export function pendingRecord(snapshot: Snapshot, captureId: string): ProposalRecord | null {
  return (snapshot.proposals ?? []).find((record) => record.captureId === captureId && record.status === 'PENDING') ?? null;
}

export type CaptureMark = '正在整理…' | '等待确认' | '待整理';

export function captureMark(capture: Capture, snapshot: Snapshot, organisingId: string): CaptureMark {
  if (capture.id === organisingId) return '正在整理…';
  return pendingRecord(snapshot, capture.id) ? '等待确认' : '待整理';
}

/** The words before a capture's date: where its text came from. */
export function sourcePrefix(inputType: string): string {
  return INBOX_SOURCE_WORDS.get(inputType) ?? '';
}

export function organiseLabel(capture: Capture, snapshot: Snapshot, organisingId: string): string {
  if (capture.id === organisingId) return '正在理解…';
  return pendingRecord(snapshot, capture.id) ? '重新理解' : '开始整理';
}
