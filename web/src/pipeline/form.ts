// The page's own rules for a proposal written by the model, as zod schemas,
// and the form check that reads an untrusted JSON value against them.
import * as z from 'zod';
import { codePointLength } from './text';
import { POLICIES, PRECISIONS, PROPOSAL_EVENT_TYPES, PROPOSAL_STATUSES, PROPOSAL_TYPES, RELATION_TYPES } from './vocabulary';
import type { Outcome, Proposal } from './types';

// The page's content security policy forbids eval, so zod must not compile.
z.config({ jitless: true });

/** A text kept trimmed, 1 to 500 characters after trimming. */
const nameText = z.string().trim().min(1).max(500);
const longText = z.string().max(5000);
// The server counts the captured text, and so the evidence, in code points.
const evidence = z.string().refine(
  (text) => {
    const length = codePointLength(text);
    return length >= 1 && length <= 10000;
  },
  { message: '原文依据需要 1 到 10000 个字符' },
);

const attributeValue = z.union([z.string().max(5000), z.number(), z.boolean(), z.array(z.string().max(500)).max(20)]);
const attributes = z.record(z.string().min(1).max(100), attributeValue);

export const NewEntityForm = z.strictObject({
  ref: nameText,
  name: nameText,
  type: z.enum(PROPOSAL_TYPES),
  status: z.enum(PROPOSAL_STATUSES),
  attributes,
  notes: longText,
  evidence,
  attributesToRemove: z.array(nameText).max(50).optional(),
});

export const UpdateForm = z.strictObject({
  id: nameText,
  expectedUpdatedAt: z.string().optional(),
  name: nameText,
  type: z.enum(PROPOSAL_TYPES),
  status: z.enum(PROPOSAL_STATUSES),
  attributes,
  notes: longText,
  evidence,
  attributesToRemove: z.array(nameText).max(50).optional(),
});

export const RelationForm = z.strictObject({
  from: nameText,
  to: nameText,
  type: z.enum(RELATION_TYPES),
  note: longText,
  evidence,
});

export const EventForm = z.strictObject({
  entityRef: nameText,
  type: z.enum(PROPOSAL_EVENT_TYPES),
  dueAt: z.string().max(35),
  precision: z.enum(PRECISIONS),
  policy: z.enum(POLICIES),
  note: longText,
  evidence,
});

export const RemovalForm = z.strictObject({
  id: nameText,
  expectedUpdatedAt: z.string().optional(),
  evidence,
});

export const ProposalForm = z.strictObject({
  entitiesToCreate: z.array(NewEntityForm).max(20),
  entitiesToUpdate: z.array(UpdateForm).max(20),
  relationsToCreate: z.array(RelationForm).max(50),
  eventsToCreate: z.array(EventForm).max(30),
  uncertainty: z.array(z.string().max(1000)).max(30),
  entitiesToDelete: z.array(RemovalForm).max(20).optional(),
  relationsToDelete: z.array(RemovalForm).max(50).optional(),
  eventsToDelete: z.array(RemovalForm).max(30).optional(),
});

export const REGIONS = ['', 'US', 'JP', 'CN', 'HK', 'TW'] as const;

export const QuestionForm = z.strictObject({
  search: z.string().max(500),
  region: z.enum(REGIONS),
});

export type QueryResult = z.infer<typeof QuestionForm>;

const errorMap = z.locales.zhCN().localeError;

/** Reads a value against a schema; a failure is the list of problems as indented JSON text. */
export function readForm<T>(schema: z.ZodType<T>, value: unknown): Outcome<T> {
  const result = schema.safeParse(value, { error: errorMap });
  if (result.success) return { ok: true, value: result.data };
  return { ok: false, message: JSON.stringify(result.error.issues, null, 2) };
}

/** The form check of a proposal; the value it yields has its name texts trimmed. */
export function formCheck(value: unknown): Outcome<Proposal> {
  return readForm(ProposalForm, value);
}
