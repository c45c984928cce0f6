// A stand-in model server speaking the local style ("api/chat", "api/tags")
// on a free loopback port; it answers chat requests with queued reply texts.
// A queued entry may also be { status, body } to answer with that HTTP status
// and body instead. Every chat request body it received is kept, parsed, in
// `requests`.

import { createServer } from 'node:http';

export const MODEL = 'qwen3.5:4b-q4_K_M';

export async function startModelServer() {
  const replies = [];
  const requests = [];
  const server = createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const path = (request.url ?? '').split('?')[0];
      if (path.endsWith('/api/tags')) {
        response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ models: [{ name: MODEL, model: MODEL }] }));
        return;
      }
      if (path.endsWith('/api/chat')) {
        try {
          requests.push(JSON.parse(Buffer.concat(chunks).toString('utf8')));
        } catch {
          requests.push(null);
        }
      }
      if (path.endsWith('/api/chat') && replies.length > 0 && typeof replies[0] === 'object') {
        const { status, body = '' } = replies.shift();
        response.writeHead(status, { 'Content-Type': 'text/plain' }).end(body);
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
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
