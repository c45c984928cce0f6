#!/usr/bin/env node
// Builds the expected results of the URL parser tests from the platform's
// own URL class (no packages): reads tests/url/inputs.txt and writes
// tests/url/expected.json.
//
// Input lines: a JSON string (the input, parsed without a base) or a JSON
// array [input, base]. Blank lines and lines starting with "#" are skipped.
//
// Run: /usr/bin/node scripts/url-fixture.mjs
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const inputsPath = join(root, "tests/url/inputs.txt");
const expectedPath = join(root, "tests/url/expected.json");

const cases = [];
const lines = readFileSync(inputsPath, "utf8").split("\n");
lines.forEach((line, index) => {
  if (line.trim() === "" || line.startsWith("#")) return;
  let item;
  try {
    item = JSON.parse(line);
  } catch (e) {
    throw new Error(`inputs.txt line ${index + 1}: not JSON: ${line}`);
  }
  const [input, base] = typeof item === "string" ? [item, undefined] : item;
  const entry = { line: index + 1, input };
  if (base !== undefined) entry.base = base;
  let url;
  try {
    url = base === undefined ? new URL(input) : new URL(input, base);
  } catch {
    entry.failure = true;
    cases.push(entry);
    return;
  }
  for (const key of ["href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash", "origin"]) {
    entry[key] = url[key];
  }
  cases.push(entry);
});

writeFileSync(expectedPath, JSON.stringify(cases, null, 1) + "\n");
console.log(`wrote ${cases.length} cases to ${expectedPath}`);
