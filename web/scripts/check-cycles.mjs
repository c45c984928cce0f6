// Fails when the modules under src/ import each other in a circle. Type-only
// imports count too: a circle of types still ties the modules together.
// Prints every circle found as the chain of files, and exits 1.
//
//   node scripts/check-cycles.mjs

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const EXTENSIONS = ['.ts', '.tsx'];

function sources(dir) {
  const files = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...sources(path));
    else if (EXTENSIONS.some((ext) => name.endsWith(ext))) files.push(path);
  }
  return files;
}

/** The file a relative import names, or null for a package or a style sheet. */
function target(from, specifier) {
  if (!specifier.startsWith('.')) return null;
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, ...EXTENSIONS.map((ext) => base + ext), ...EXTENSIONS.map((ext) => join(base, 'index' + ext))]) {
    try {
      if (statSync(candidate).isFile() && EXTENSIONS.some((ext) => candidate.endsWith(ext))) return candidate;
    } catch {
      // Not this form of the name.
    }
  }
  return null;
}

const graph = new Map();
for (const file of sources(root)) {
  const { importedFiles } = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
  graph.set(file, [...new Set(importedFiles.map((entry) => target(file, entry.fileName)).filter((t) => t !== null))]);
}

// Tarjan's strongly connected components; every component of more than one
// file, or a file that imports itself, is a circle.
let counter = 0;
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const circles = [];

function visit(file) {
  index.set(file, counter);
  low.set(file, counter);
  counter += 1;
  stack.push(file);
  onStack.add(file);
  for (const next of graph.get(file) ?? []) {
    if (!index.has(next)) {
      visit(next);
      low.set(file, Math.min(low.get(file), low.get(next)));
    } else if (onStack.has(next)) {
      low.set(file, Math.min(low.get(file), index.get(next)));
    }
  }
  if (low.get(file) !== index.get(file)) return;
  const component = [];
  let member;
  do {
    member = stack.pop();
    onStack.delete(member);
    component.push(member);
  } while (member !== file);
  if (component.length > 1 || (graph.get(file) ?? []).includes(file)) circles.push(component);
}

for (const file of graph.keys()) if (!index.has(file)) visit(file);

if (circles.length > 0) {
  for (const circle of circles) console.error(`import circle: ${circle.map((f) => relative(root, f)).sort().join(', ')}`);
  process.exit(1);
}
console.log(`no import circles among ${graph.size} modules`);
