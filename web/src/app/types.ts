// The records the page receives from the server and sends back. Replies write
// object members in sorted order; nothing here relies on member order.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export type Privacy = 'PUBLIC' | 'PRIVATE' | 'SECRET' | (string & {});
export type InputType = 'text' | 'clipboard' | 'voice';

export interface SourceOfTruth {
  kind: string;
  provider: string | null;
  reference: string | null;
}

export interface Field {
  id: string;
  entityId: string;
  key: string;
  valueType: string;
  value: JsonValue;
  privacy: Privacy;
  searchable: boolean;
  sourceOfTruth?: SourceOfTruth;
}

export interface Entity {
  id: string;
  name: string;
  templateId: string | null;
  category: string;
  status: string;
  privacy: Privacy;
  tags: string[];
  fields: Field[];
  createdAt: string;
  updatedAt: string;
}

export interface Relation {
  id: string;
  sourceId: string;
  type: string;
  targetId: string;
  note: string | null;
  privacy: Privacy;
  createdAt: string;
}

export interface Event {
  id: string;
  entityId: string;
  type: string;
  dueAt: string | null;
  duePrecision?: string;
  recurrence: string | null;
  policy: string | null;
  status: string;
  note: string | null;
}

export interface Capture {
  id: string;
  rawText: string;
  inputType: string;
  timestamp: string;
  status: string;
}

export interface UndoData {
  appliedRevision: number;
  [key: string]: unknown;
}

export interface ProposalRecord {
  id: string;
  captureId: string;
  status: string;
  /** A proposal as staged; its shape belongs to the capture pipeline. */
  content: unknown;
  provider: string;
  createdAt: string;
  entityIds: string[];
  baseRevision?: number;
  undo?: UndoData;
}

export interface AiConfig {
  kind: string;
  baseUrl: string;
  model: string;
  apiKey: string;
  responseFormat: string;
}

export interface Snapshot {
  revision: number;
  entities: Entity[];
  relations: Relation[];
  events: Event[];
  captures?: Capture[];
  proposals?: ProposalRecord[];
  aiConfig?: AiConfig;
}

export interface SyncStatus {
  configured: boolean;
  kind: string;
  url: string;
  username: string;
  automatic: boolean;
  lastSync: string | null;
  conflicts: string[];
}

export interface VaultStatus {
  exists: boolean;
  unlocked: boolean;
  entityCount?: number;
  idleMinutes?: number;
  deviceUnlockEnabled?: boolean;
}

export interface VoiceStatus {
  model: string;
  prerequisite: unknown;
  ready: boolean;
  supported: boolean;
}

export interface DeviceCodeStart {
  deviceCode: string;
  userCode: string;
  url: string;
  verificationUrl: string;
}

export interface DeviceCodePoll {
  pending: boolean;
  status?: SyncStatus;
}

export interface ImportCounts {
  entityCount: number;
  relationCount: number;
  eventCount: number;
  duplicateEntityCount?: number;
  duplicateEventCount?: number;
  duplicateRelationCount?: number;
}

export const SECRET = 'SECRET';

export function isSecret(record: { privacy: string }): boolean {
  return record.privacy === SECRET;
}
