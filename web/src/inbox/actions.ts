// The Inbox actions that talk to the server: dismiss a capture, confirm a
// reviewed proposal, save it for later.
import type { Shell } from '../app/shell';
import { checkProposal } from '../pipeline/check';
import { isVisible, type Capture, type Proposal, type ProposalRecord, type Snapshot } from '../pipeline/types';

export const DISMISSED = '已移出待确认';
export const SAVED_FOR_LATER = '提案已保存';

/** "移出待确认": the server dismisses the capture with its pending proposals. */
export async function dismissCapture(shell: Shell, capture: Capture): Promise<void> {
  await shell.run(async (current) => {
    const snapshot = await shell.call<Snapshot>('dismiss_capture', { captureId: capture.id });
    if (!current()) return;
    shell.set({ snapshot, reviewId: '' });
    shell.showToast(DISMISSED);
  });
}

export interface ReviewAction {
  record: ProposalRecord;
  capture: Capture | null;
  proposal: Proposal;
  /** Number of invalid number marks; the actions do nothing while there are any. */
  marks: number;
  setMessage: (text: string) => void;
}

/** "确认保存": checks the edited proposal and sends it to be applied. */
export async function confirmReview(shell: Shell, action: ReviewAction): Promise<void> {
  if (action.marks > 0) return;
  action.setMessage('');
  if (shell.get().busy) return;
  const checked = checkProposal(action.proposal, shell.get().snapshot, action.capture?.rawText ?? '');
  if (!checked.ok) {
    action.setMessage(checked.message);
    return;
  }
  await shell.run(
    async (current) => {
      const snapshot = await shell.call<Snapshot>('confirm_proposal', { proposalId: action.record.id, content: action.proposal });
      if (!current()) return;
      shell.set({ snapshot, reviewId: '' });
      shell.clearToast();
      const confirmed = (snapshot.proposals ?? []).find((record) => record.id === action.record.id);
      const visible = new Set(snapshot.entities.filter(isVisible).map((entity) => entity.id));
      const first = (confirmed?.entityIds ?? []).find((id) => visible.has(id));
      if (first !== undefined) shell.openMemoryDetail(first);
      else shell.openPage('Memory');
    },
    {
      // A refused confirm reloads first, so the out-of-date notice can appear.
      fail: async (message, current) => {
        try {
          const snapshot = await shell.call<Snapshot>('load_snapshot');
          if (current()) shell.takeSnapshot(snapshot);
        } catch {
          // The refusal below is what the user needs to see.
        }
        if (current()) action.setMessage(message);
      },
    },
  );
}

/** "稍后确认": stores the edited proposal as it is, without a local check. */
export async function saveForLater(shell: Shell, action: ReviewAction): Promise<void> {
  if (action.marks > 0) return;
  action.setMessage('');
  await shell.run(
    async (current) => {
      const snapshot = await shell.call<Snapshot>('revise_proposal', { proposalId: action.record.id, content: action.proposal });
      if (!current()) return;
      shell.set({ snapshot, reviewId: '' });
      shell.showToast(SAVED_FOR_LATER);
    },
    { fail: (message) => action.setMessage(message) },
  );
}
