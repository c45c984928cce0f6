// The server an end-to-end run talks to: the program itself when
// CORVANTA_E2E_SERVER names its binary, else the stand-in of mock-server.mjs.
// Both answer { url, token, invoke(command, args), close }.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { createVault, startMockServer } from './mock-server.mjs';

async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

function invoker(url, token) {
  return async (command, args = {}) => {
    const response = await fetch(`${url}/api/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify({ command, args }),
    });
    const body = await response.json();
    if (!body.ok) throw new Error(body.error);
    return body.data;
  };
}

async function startProgram(binary) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const token = randomBytes(32).toString('hex');
  const dataDir = mkdtempSync(join(tmpdir(), 'corvanta-e2e-'));
  const env = {
    ...process.env,
    CORVANTA_DATA_DIR: dataDir,
    CORVANTA_BIND: `127.0.0.1:${port}`,
    CORVANTA_ORIGIN: url,
    CORVANTA_ACCESS_TOKEN: token,
  };
  delete env.CORVANTA_SELF_SYNC_URL;
  const child = spawn(binary, [], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`server ended with ${code}: ${errors}`)));
  });
  return {
    url,
    token,
    invoke: invoker(url, token),
    close: async () => {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

async function startStandIn(modelReplies) {
  const vault = createVault();
  vault.chatReplies = modelReplies;
  const server = await startMockServer({ vault });
  return { ...server, invoke: invoker(server.url, server.token) };
}

/** `modelReplies` is the queue that the model server (or the stand-in's ai_chat) answers from. */
export function startServer(modelReplies) {
  const binary = process.env.CORVANTA_E2E_SERVER;
  return binary ? startProgram(binary) : startStandIn(modelReplies);
}
