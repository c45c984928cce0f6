// The page state the shell holds in memory (what the frame and more than one
// page use; a page's own fields live in that page's store), its starting
// values and the values derived from the snapshot.

import { perSnapshot } from './per-snapshot';
import type { AiConfig, Capture, Entity, InputType, ProposalRecord, Snapshot, SyncStatus, VoiceStatus } from './types';

export type AppState = 'loading' | 'access' | 'create' | 'unlock' | 'ready';
export type PageName = 'Home' | 'Memory' | 'Explore' | 'Inbox' | 'Settings';

export interface PageState {
  app: AppState;
  page: PageName;
  snapshot: Snapshot;
  /** What captures and questions use; null once the reset forgot it. */
  savedAi: AiConfig | null;
  /** What the Settings model panel edits. */
  aiForm: AiConfig | null;
  syncStatus: SyncStatus;
  idleMinutes: number;
  error: string;
  toast: string;
  busy: boolean;
  generation: number;
  rechecking: boolean;
  draft: string;
  draftType: InputType;
  quickOpen: boolean;
  /** Entity shown in the memory detail ('' for the list). */
  detailId: string;
  graphRoot: string;
  /** Proposal record under review in the Inbox. */
  reviewId: string;
  /** Capture being organised. */
  organisingId: string;
  editorOpen: boolean;
  /** Entity the editor opened on; null for a new record. */
  editorEntity: Entity | null;
  /** Bumped each time the editor opens, so it starts from fresh copies. */
  editorKey: number;
  backgroundSyncError: string;
  voice: VoiceStatus | null;
}

export function emptySnapshot(): Snapshot {
  return { revision: 0, entities: [], relations: [], events: [] };
}

export function unconfiguredSync(): SyncStatus {
  return { configured: false, kind: 'webdav', url: '', username: '', automatic: false, lastSync: null, conflicts: [] };
}

/** Model settings used when a snapshot carries none. */
export function hostDefaultAi(): AiConfig {
  return {
    kind: 'ollama',
    baseUrl: 'http://localhost:11434',
    model: 'qwen3.5:4b-q4_K_M',
    apiKey: '',
    responseFormat: 'json_object',
  };
}

export function initialState(): PageState {
  return {
    app: 'loading',
    page: 'Home',
    snapshot: emptySnapshot(),
    savedAi: null,
    aiForm: null,
    syncStatus: unconfiguredSync(),
    idleMinutes: 0,
    error: '',
    toast: '',
    busy: false,
    generation: 0,
    rechecking: false,
    draft: '',
    draftType: 'text',
    quickOpen: false,
    detailId: '',
    graphRoot: '',
    reviewId: '',
    organisingId: '',
    editorOpen: false,
    editorEntity: null,
    editorKey: 0,
    backgroundSyncError: '',
    voice: null,
  };
}

const collator = new Intl.Collator();

/** Locale-aware text comparison, as the page orders times and dates. */
export function compareText(a: string, b: string): number {
  return collator.compare(a, b);
}

/** Pending captures, newest first. */
export const pendingCaptures = perSnapshot((snapshot): readonly Capture[] =>
  (snapshot.captures ?? [])
    .filter((capture) => capture.status === 'PENDING')
    .sort((a, b) => compareText(b.timestamp, a.timestamp)),
);

/** The confirmed proposal that can still be undone at this revision. */
export function undoCandidate(snapshot: Snapshot): ProposalRecord | null {
  for (const record of snapshot.proposals ?? []) {
    if (record.status === 'CONFIRMED' && record.undo != null && record.undo.appliedRevision === snapshot.revision) {
      return record;
    }
  }
  return null;
}

/** The pending proposal record under review with its capture, if any. */
export function proposalUnderReview(
  snapshot: Snapshot,
  reviewId: string,
): { record: ProposalRecord; capture: Capture | null } | null {
  if (reviewId === '') return null;
  const record = (snapshot.proposals ?? []).find((r) => r.id === reviewId && r.status === 'PENDING');
  if (!record) return null;
  const capture = (snapshot.captures ?? []).find((c) => c.id === record.captureId) ?? null;
  return { record, capture };
}

/** The label of the saved model settings' kind in the sidebar. */
export function modelKindLabel(config: AiConfig | null): string {
  if (config?.kind === 'openai-compatible') return '自带 API';
  if (config?.kind === 'cloud') return '官网云服务';
  return '本地模型';
}
