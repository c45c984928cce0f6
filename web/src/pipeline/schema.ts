// The JSON Schemas sent to the model: the trimmed schema of a proposal and
// the schema of a question's {search, region} answer.
import * as z from 'zod';
import { ProposalForm, QuestionForm } from './form';
import type { JsonValue } from './types';

type JsonObject = { [key: string]: JsonValue };

const DROPPED_EVERYWHERE: ReadonlySet<string> = new Set([
  '$schema',
  'minLength',
  'maxLength',
  'minItems',
  'maxItems',
  'propertyNames',
]);
// Members the page fills in itself; the model is never asked for them.
const PAGE_FILLED = ['evidence', 'precision', 'expectedUpdatedAt'];
// Members offered to the model only when the text asks to delete something.
const DELETION_MEMBERS = ['entitiesToDelete', 'relationsToDelete', 'eventsToDelete', 'attributesToRemove'];
const DELETION_LISTS = ['entitiesToDelete', 'relationsToDelete', 'eventsToDelete'];
const MEMBER_ORDER = ['$schema', 'type', 'properties', 'required', 'additionalProperties', 'items', 'enum', 'anyOf'];

function isObject(value: JsonValue | undefined): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Rebuilds a schema object with its members in a fixed order, the rest after them. */
function ordered(node: JsonObject): JsonObject {
  const result: JsonObject = {};
  const entries = new Map(Object.entries(node));
  for (const key of MEMBER_ORDER) {
    const value = entries.get(key);
    if (value !== undefined) result[key] = value;
  }
  for (const [key, value] of entries) if (!(key in result)) result[key] = value;
  return result;
}

function walk(node: JsonValue, drop: ReadonlySet<string>, hidden: ReadonlySet<string>): JsonValue {
  if (!isObject(node)) return node;
  const result: JsonObject = {};
  for (const [key, value] of Object.entries(node)) {
    if (drop.has(key)) continue;
    if (key === 'properties' && isObject(value)) {
      const properties: JsonObject = {};
      for (const [name, schema] of Object.entries(value)) {
        if (!hidden.has(name)) properties[name] = walk(schema, drop, hidden);
      }
      result[key] = properties;
    } else if (key === 'required' && Array.isArray(value)) {
      result[key] = value.filter((name) => typeof name !== 'string' || !hidden.has(name));
    } else if (key === 'anyOf' && Array.isArray(value)) {
      result[key] = value.map((schema) => walk(schema, drop, hidden));
    } else if (key === 'items' || key === 'additionalProperties') {
      result[key] = walk(value, drop, hidden);
    } else {
      result[key] = value;
    }
  }
  return ordered(result);
}

/** The proposal form as JSON Schema, trimmed of limits and of members the model must not write. */
function buildProposalSchema(withDeletions: boolean): JsonObject {
  const full = z.toJSONSchema(ProposalForm, { target: 'draft-2020-12' }) as unknown as JsonValue;
  const hidden = new Set(withDeletions ? PAGE_FILLED : [...PAGE_FILLED, ...DELETION_MEMBERS]);
  const trimmed = walk(full, DROPPED_EVERYWHERE, hidden) as JsonObject;
  if (withDeletions) {
    const required = (trimmed.required as string[]).filter((name) => !DELETION_LISTS.includes(name));
    trimmed.required = [...required, ...DELETION_LISTS];
  }
  return trimmed;
}

const proposalSchemas = new Map<boolean, JsonObject>();

/** The schema sent with a capture call; a fresh copy each time. */
export function proposalSchema(withDeletions: boolean): JsonObject {
  let schema = proposalSchemas.get(withDeletions);
  if (!schema) {
    schema = buildProposalSchema(withDeletions);
    proposalSchemas.set(withDeletions, schema);
  }
  return structuredClone(schema);
}

/** The schema sent with a question call, draft 2020-12, untrimmed. */
export function questionSchema(): JsonObject {
  const full = z.toJSONSchema(QuestionForm, { target: 'draft-2020-12' }) as unknown as JsonValue;
  return walk(full, new Set(), new Set()) as JsonObject;
}
