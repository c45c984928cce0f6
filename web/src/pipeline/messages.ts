// The messages of a capture call and of its retry.
import type { CaptureContext } from './context';
import { cutText } from './text';

export interface Message {
  role: 'system' | 'user';
  content: string;
}

export const RETRY_INSTRUCTION = '重新生成完整提案。每个关系/事件端点必须对应这次创建的 ref 或已有 id。未知身份放 uncertainty。';
export const MAX_ISSUE_LENGTH = 1500;
export const MAX_PREVIOUS_LENGTH = 10000;

export function systemMessage(instructions: string, now: string, schema: unknown): Message {
  return {
    role: 'system',
    content: `${instructions}\nCurrent time: ${now}\nJSON Schema: ${JSON.stringify(schema)}`,
  };
}

/** The captured text with the records sent as context; relations and events only with delete intent. */
export function userMessage(text: string, context: CaptureContext): Message {
  const body = context.deleteIntent
    ? {
        input: text,
        existingEntities: context.entities,
        existingRelations: context.relations,
        existingEvents: context.events,
      }
    : { input: text, existingEntities: context.entities };
  return { role: 'user', content: JSON.stringify(body) };
}

/** The second attempt's message: the first failure and the first reply as received. */
export function retryMessage(issue: string, previousReply: string): Message {
  return {
    role: 'user',
    content: JSON.stringify({
      validationIssue: cutText(issue, MAX_ISSUE_LENGTH),
      previousProposal: cutText(previousReply, MAX_PREVIOUS_LENGTH),
      instruction: RETRY_INSTRUCTION,
    }),
  };
}
