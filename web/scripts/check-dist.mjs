// Fails the build unless dist/ holds exactly the five files the server
// embeds and the page loads exactly the fixed script and style sheet.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const expected = [
  'assets/index-Cedh2w7n.css',
  'assets/index-Ep6lob6d.js',
  'index.html',
  'mark.svg',
  'varnel-recorder.worklet.js',
];

function walk(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...walk(path));
    else out.push(relative(dist, path).split('\\').join('/'));
  }
  return out;
}

const problems = [];
const found = walk(dist).sort();
if (JSON.stringify(found) !== JSON.stringify(expected)) {
  problems.push(`dist holds ${JSON.stringify(found)}, expected ${JSON.stringify(expected)}`);
}

const page = readFileSync(join(dist, 'index.html'), 'utf8');
const scripts = [...page.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]);
const scriptSrcs = scripts.map((tag) => /\ssrc="([^"]*)"/.exec(tag)?.[1] ?? '(inline)');
if (JSON.stringify(scriptSrcs) !== JSON.stringify(['/assets/index-Ep6lob6d.js'])) {
  problems.push(`page scripts are ${JSON.stringify(scriptSrcs)}`);
}
const sheets = [...page.matchAll(/<link\b[^>]*rel="stylesheet"[^>]*>/g)].map(
  (m) => /\shref="([^"]*)"/.exec(m[0])?.[1],
);
if (JSON.stringify(sheets) !== JSON.stringify(['/assets/index-Cedh2w7n.css'])) {
  problems.push(`page style sheets are ${JSON.stringify(sheets)}`);
}
if (/<style\b/.test(page)) problems.push('page has an inline style element');
if (!page.includes('<html')) problems.push('page has no <html element');
if (/\bhttps?:\/\//.test(page)) problems.push('page refers to an outside address');

const script = readFileSync(join(dist, 'assets/index-Ep6lob6d.js'), 'utf8');
if (/\bimport\s*\(/.test(script)) problems.push('script still loads a chunk dynamically');
const css = readFileSync(join(dist, 'assets/index-Cedh2w7n.css'), 'utf8');
if (/@import|url\(\s*["']?https?:/.test(css)) problems.push('style sheet loads from the network');

if (problems.length > 0) {
  for (const p of problems) console.error(`check-dist: ${p}`);
  process.exit(1);
}
console.log('check-dist: dist holds the five fixed files');
