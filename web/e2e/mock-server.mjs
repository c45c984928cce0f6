// A small stand-in for the program's HTTP layer, for end-to-end runs of the
// page before (or without) the real server: it serves dist/ with the page
// attribute and the Content-Security-Policy, and answers a subset of the
// command table from memory. It is no model of the server's rules beyond what
// the page's flows need.

import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { randomUUID } from 'node:crypto';

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; object-src 'none'; frame-ancestors 'none'; base-uri 'none'";
const FILES = new Map([
  ['index.html', 'text/html; charset=utf-8'],
  ['mark.svg', 'image/svg+xml'],
  ['assets/index-Ep6lob6d.js', 'text/javascript'],
  ['assets/index-Cedh2w7n.css', 'text/css'],
  ['varnel-recorder.worklet.js', 'text/javascript'],
]);

const UNSYNCED = { automatic: false, configured: false, conflicts: [], kind: 'webdav', lastSync: null, url: '', username: '' };

export function createVault() {
  return {
    exists: false,
    unlocked: false,
    password: '',
    idleMinutes: 0,
    snapshot: { revision: 0, entities: [], relations: [], events: [] },
    sync: { ...UNSYNCED },
    /** Reply texts handed out by ai_chat, first in first out. */
    chatReplies: [],
    calls: [],
  };
}

function now() {
  return new Date().toISOString().replace('Z', '+00:00');
}

function needUnlocked(vault) {
  if (!vault.unlocked) throw new Error('Vault 已锁定');
}

function save(vault, snapshot) {
  if (snapshot.revision !== vault.snapshot.revision) throw new Error('记忆库已在别处更新，请重新载入');
  vault.snapshot = { ...structuredClone(snapshot), revision: vault.snapshot.revision + 1 };
  return vault.snapshot;
}

function commands(vault) {
  return {
    vault_status: () => ({
      deviceUnlockEnabled: false,
      entityCount: vault.unlocked ? vault.snapshot.entities.length : 0,
      exists: vault.exists,
      idleMinutes: vault.idleMinutes,
      unlocked: vault.unlocked,
    }),
    initialize_vault: ({ password }) => {
      if (vault.exists) throw new Error('Vault 已存在');
      Object.assign(vault, { exists: true, unlocked: true, password });
      return null;
    },
    unlock_vault: ({ password }) => {
      if (password !== vault.password) throw new Error('主密码错误');
      vault.unlocked = true;
      return null;
    },
    lock_vault: () => {
      vault.unlocked = false;
      return null;
    },
    set_idle_minutes: ({ minutes }) => {
      needUnlocked(vault);
      vault.idleMinutes = minutes;
      return null;
    },
    load_snapshot: () => {
      needUnlocked(vault);
      return vault.snapshot;
    },
    save_snapshot: ({ snapshot }) => {
      needUnlocked(vault);
      return save(vault, snapshot);
    },
    begin_text_capture: ({ text, inputType }) => {
      needUnlocked(vault);
      if (text.trim() === '' || [...text].length > 10000) throw new Error('请输入 1–10000 字的记忆');
      const next = structuredClone(vault.snapshot);
      next.captures = [
        ...(next.captures ?? []),
        { id: randomUUID(), rawText: text.trim(), inputType: inputType ?? 'text', timestamp: now(), status: 'PENDING' },
      ];
      return save(vault, next);
    },
    stage_proposal: ({ captureId, content, provider }) => {
      needUnlocked(vault);
      const next = structuredClone(vault.snapshot);
      for (const record of next.proposals ?? []) {
        if (record.captureId === captureId && record.status === 'PENDING') record.status = 'DISMISSED';
      }
      next.proposals = [
        ...(next.proposals ?? []),
        {
          id: randomUUID(),
          captureId,
          status: 'PENDING',
          content,
          provider,
          createdAt: now(),
          entityIds: [],
          baseRevision: next.revision + 1,
        },
      ];
      return save(vault, next);
    },
    dismiss_capture: ({ captureId }) => {
      needUnlocked(vault);
      const next = structuredClone(vault.snapshot);
      const capture = (next.captures ?? []).find((c) => c.id === captureId && c.status === 'PENDING');
      if (!capture) throw new Error('原文已处理');
      capture.status = 'DISMISSED';
      for (const record of next.proposals ?? []) {
        if (record.captureId === captureId && record.status === 'PENDING') record.status = 'DISMISSED';
      }
      return save(vault, next);
    },
    save_ai_config: ({ config }) => {
      needUnlocked(vault);
      return save(vault, { ...structuredClone(vault.snapshot), aiConfig: config });
    },
    ai_health: () => {
      if (!vault.unlocked) throw new Error('Vault 已锁定，请重新解锁');
      return false;
    },
    ai_chat: () => {
      if (!vault.unlocked) throw new Error('Vault 已锁定，请重新解锁');
      const reply = vault.chatReplies.shift();
      if (reply === undefined) throw new Error('无法连接模型服务');
      return reply;
    },
    sync_status: () => {
      needUnlocked(vault);
      return vault.sync;
    },
    sync_run: () => {
      needUnlocked(vault);
      return vault.sync;
    },
    export_backup: () => {
      needUnlocked(vault);
      return JSON.stringify({ format: 'tovik-varnel-backup', version: 1, meta: {}, records: [] });
    },
    export_redacted: () => {
      needUnlocked(vault);
      return JSON.stringify({ format: 'tovik-varnel', version: 1, snapshot: vault.snapshot }, null, 2);
    },
    voice_status: () => ({ model: '', prerequisite: null, ready: false, supported: false }),
    quick_capture_status: () => ({ enabled: false, shortcuts: [] }),
    warm_local_model: () => null,
  };
}

/** Starts the stand-in on a free loopback port; answers { url, token, vault, close }. */
export async function startMockServer({ vault = createVault(), token = 'e2e-token-0123456789abcdef0123456789abcdef' } = {}) {
  const table = commands(vault);
  let expectedHost = '';
  const server = createServer((request, response) => {
    if (request.headers.host !== expectedHost) {
      response.writeHead(403, { 'Content-Type': 'text/plain; charset=UTF-8' }).end('Forbidden');
      return;
    }
    const path = (request.url ?? '/').split('?')[0];
    if (path === '/api/invoke' && request.method === 'POST') {
      if (request.headers.authorization !== `Bearer ${token}`) {
        response.writeHead(401, { 'Content-Type': 'text/plain; charset=UTF-8' }).end('Unauthorized');
        return;
      }
      const chunks = [];
      request.on('data', (chunk) => chunks.push(chunk));
      request.on('end', () => {
        let body;
        try {
          const { command, args } = JSON.parse(Buffer.concat(chunks).toString('utf8'));
          vault.calls.push({ command, args });
          const handler = table[command];
          if (!handler) throw new Error('当前入口不支持此操作');
          body = { data: handler(args ?? {}), ok: true };
        } catch (error) {
          body = { error: error.message, ok: false };
        }
        response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' }).end(JSON.stringify(body));
      });
      return;
    }
    if (request.method !== 'GET') {
      response.writeHead(405, { 'Content-Type': 'text/plain; charset=UTF-8' }).end('Method not allowed');
      return;
    }
    const name = path === '/' ? 'index.html' : path.replace(/^\/+/, '');
    const type = FILES.get(name);
    if (!type) {
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=UTF-8' }).end('Not found');
      return;
    }
    let content = readFileSync(DIST + name);
    if (name === 'index.html') content = Buffer.from(content.toString('utf8').replace('<html', '<html data-corvanta-host'));
    response
      .writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store', 'Content-Security-Policy': CSP })
      .end(content);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  expectedHost = `127.0.0.1:${port}`;
  return {
    url: `http://127.0.0.1:${port}`,
    token,
    vault,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
