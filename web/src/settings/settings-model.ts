// The Settings page's fixed choices and the small decisions of its panels.

import type { AiConfig, ImportCounts, SyncStatus } from '../app/types';
import { hostDefaultAi } from '../app/state';

export const IDLE_CHOICES: readonly (readonly [number, string])[] = [
  [0, '不自动锁定'],
  [5, '5 分钟'],
  [15, '15 分钟'],
  [30, '30 分钟'],
  [60, '1 小时'],
];

export const MODEL_KINDS: readonly (readonly [string, string])[] = [
  ['ollama', 'Ollama'],
  ['openai-compatible', '自带 API Key'],
];

export const RESPONSE_FORMATS: readonly (readonly [string, string])[] = [
  ['json_object', 'JSON Object（通用）'],
  ['json_schema', 'JSON Schema'],
  ['prompt', '文本'],
];

export const SHORTCUTS: readonly (readonly [string, string])[] = [
  ['Ctrl / ⌘ Shift Space', '唤起快速输入'],
  ['Ctrl / ⌘ Alt V', '唤起并读取剪贴板文字'],
  ['Ctrl / ⌘ Alt R', '唤起并开始语音'],
  ['Ctrl / ⌘ Enter', '整理当前输入'],
  ['Esc', '取消录音或关闭快速输入'],
];

/** Example address of an OpenAI-compatible service (placeholder and default). */
export const OPENAI_EXAMPLE_URL = 'https://api.openai.com/v1';
export const WEBDAV_EXAMPLE_URL = 'https://dav.example.com/corvanta/varnel-backup.json';
export const SERVER_EXAMPLE_URL = 'https://sync.example.com';
/** The hosted account service has no sign-in page for this host; a name that never resolves. */
export const CLOUD_SIGN_IN_URL = 'https://account.corvanta.invalid/login';
export const BACKUP_GUIDE_URL =
  'https://docs.github.com/zh/repositories/creating-and-managing-repositories/creating-a-new-repository';

export const BACKUP_FILE_NAME = 'corvanta-encrypted-backup.json';
export const REDACTED_FILE_NAME = 'corvanta-redacted.json';

export const POLL_MS = 5000;
export const AUTHORISATION_MS = 600000;
export const AUTHORISATION_EXPIRED = '授权已过期，请重新连接';
export const STATUS_MISSING = '同步状态缺失';
export const REMOTE_DIFFERENT_PANEL = '远端是另一份记忆库';
export const ADOPT_QUESTION = '导入远端记忆库将替换本机库，并保留本机加密备份。输入远端主密码以继续。';
export const MODEL_OK = '模型可用';
export const MODEL_UNREACHABLE = '没有连接到这个模型，请检查服务和模型名称';

export interface SyncForm {
  kind: string;
  serverUrl: string;
  webdavUrl: string;
  username: string;
  password: string;
  automatic: boolean;
}

/** The sync panel's form as it starts from the current status. */
export function syncFormFrom(status: SyncStatus): SyncForm {
  const kind = status.kind === 'server' ? 'server' : 'webdav';
  return {
    kind,
    serverUrl: kind === 'server' ? status.url.replace(/\/api\/sync$/, '') : '',
    webdavUrl: status.url,
    username: status.username,
    password: '',
    automatic: status.automatic,
  };
}

export function conflictQuestion(side: 'local' | 'remote'): string {
  return `冲突条目${side === 'local' ? '保留本机' : '使用远端'}版本？两份原始库会保留为加密备份。`;
}

export function importSummary(counts: ImportCounts): string {
  return `${counts.entityCount} 个实体 · ${counts.relationCount} 条关系 · ${counts.eventCount} 个事件`;
}

export type PollTurn = 'skip' | 'expire' | 'poll';

/** What one 5-second turn of the device-code poll does. */
export function pollTurn(now: number, deadline: number, panelBusy: boolean, pending: boolean): PollTurn {
  if (panelBusy || !pending) return 'skip';
  if (now >= deadline) return 'expire';
  return 'poll';
}

/** The model form a kind button starts. */
export function modelFormFor(kind: string): AiConfig {
  if (kind === 'ollama') return hostDefaultAi();
  return { kind, baseUrl: OPENAI_EXAMPLE_URL, model: '', apiKey: '', responseFormat: 'json_object' };
}

/** The settings to save from the model form. */
export function configToSave(form: AiConfig): AiConfig {
  return {
    ...form,
    apiKey: form.kind === 'openai-compatible' ? form.apiKey : '',
    responseFormat: form.kind === 'local' ? 'json_object' : form.responseFormat,
  };
}

/** An outside address usable as a link: only http and https, else null. */
export function safeLink(text: string): string | null {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}
