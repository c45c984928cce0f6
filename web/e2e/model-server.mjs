// A stand-in model server speaking the local style ("api/chat", "api/tags")
// on a free loopback port; it answers chat requests with queued reply texts.

import { createServer } from 'node:http';

export const MODEL = 'qwen3.5:4b-q4_K_M';

export async function startModelServer() {
  const replies = [];
  const server = createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const path = (request.url ?? '').split('?')[0];
      if (path.endsWith('/api/tags')) {
        response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ models: [{ name: MODEL, model: MODEL }] }));
        return;
      }
      if (path.endsWith('/api/chat') && replies.length > 0) {
        const content = replies.shift();
        response
          .writeHead(200, { 'Content-Type': 'application/json' })
          .end(JSON.stringify({ model: MODEL, message: { role: 'assistant', content }, done: true }));
        return;
      }
      response.writeHead(503, { 'Content-Type': 'text/plain' }).end('no reply queued');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    replies,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
