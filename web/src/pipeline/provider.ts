// The model provider: turns captured texts into proposals and questions into
// searches through the command call.
import { buildContext } from './context';
import { cleanReply } from './clean';
import { QuestionForm, readForm, type QueryResult } from './form';
import { chooseInstructions } from './instructions';
import { retryMessage, systemMessage, userMessage, type Message } from './messages';
import { postProcess } from './postprocess';
import { proposalSchema, questionSchema } from './schema';
import { looksLikeCredential } from './credentials';
import type { AiConfig, Proposal, Snapshot } from './types';

export type { QueryResult } from './form';

export interface ChatRequest {
  config: AiConfig;
  schema: unknown;
  messages: Message[];
}

/** Sends one chat request and yields the model's reply text. */
export type Transport = (request: ChatRequest) => Promise<string>;

/** The page's command call: yields the reply's data or rejects with one message. */
export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ModelProvider {
  readonly config: AiConfig;
  readonly transport: Transport;
  healthCheck(): Promise<boolean>;
  parseCapture(text: string, options: { snapshot: Snapshot; now: string }): Promise<Proposal>;
  parseQuery(question: string): Promise<QueryResult>;
}

export const GAVE_UP = '模型提案仍不完整或引用无效，原文已保留，请重试或补充描述';
export const CLOUD_FAILED = '云请求失败，请重试。';
export const CLOUD_CREDENTIAL = '请移除密码、Token、私钥或完整卡号，仅使用密码库引用和卡号后四位。';

export const QUESTION_INSTRUCTIONS =
  '把问题翻译成资产名称和地区条件，输出 JSON 的 search 和 region 两个字段，不回答问题，不输出 SQL。region 仅用 US/JP/CN/HK/TW 或空串。search 只放资产名，没有名称就用空串。例：“我有哪些日本的东西？” => {"search":"","region":"JP"}；“日本的 Google 账号” => {"search":"Google","region":"JP"}。';

/** Sends "ai_chat" through the command call; its failures pass unchanged. */
export function commandTransport(invoke: Invoke): Transport {
  return async (request) => {
    const data = await invoke('ai_chat', { request });
    return typeof data === 'string' ? data : (JSON.stringify(data) ?? '');
  };
}

function fail(message: string): never {
  throw new Error(message);
}

/** The pipeline of one capture: context, instructions and schema once, then at most two model calls. */
export async function parseCapture(
  config: AiConfig,
  transport: Transport,
  text: string,
  options: { snapshot: Snapshot; now: string },
): Promise<Proposal> {
  const { snapshot, now } = options;
  const context = buildContext(text, snapshot);
  const instructions = chooseInstructions(text, context.entities.length);
  const schema = proposalSchema(context.deleteIntent);
  const messages = [systemMessage(instructions, now, schema), userMessage(text, context)];

  const first = await transport({ config, schema, messages });
  const firstResult = postProcess(first, text, snapshot);
  if (firstResult.ok) return firstResult.value;

  const second = await transport({ config, schema, messages: [...messages, retryMessage(firstResult.message, first)] });
  const secondResult = postProcess(second, text, snapshot);
  if (secondResult.ok) return secondResult.value;
  return fail(GAVE_UP);
}

/** One model call that turns a question into {search, region}. */
export async function parseQuery(config: AiConfig, transport: Transport, question: string): Promise<QueryResult> {
  const schema = questionSchema();
  const messages: Message[] = [
    { role: 'system', content: `${QUESTION_INSTRUCTIONS} Schema: ${JSON.stringify(schema)}` },
    { role: 'user', content: question },
  ];
  const reply = await transport({ config, schema, messages });
  const cleaned = cleanReply(reply);
  if (!cleaned.ok) return fail(cleaned.message);
  const read = readForm(QuestionForm, cleaned.value);
  if (!read.ok) return fail(read.message);
  return read.value;
}

function ordinaryProvider(config: AiConfig, invoke: Invoke): ModelProvider {
  const transport = commandTransport(invoke);
  return {
    config,
    transport,
    healthCheck: async () => (await invoke('ai_health', { config })) === true,
    parseCapture: (text, options) => parseCapture(config, transport, text, options),
    parseQuery: (question) => parseQuery(config, transport, question),
  };
}

/**
 * The hosted model service of other hosts. This server has no "cloud_request"
 * command, so every capture and question ends in the same failure; a text
 * that looks as if it held a secret is refused before anything is sent.
 */
function cloudProvider(config: AiConfig, invoke: Invoke): ModelProvider {
  const send = async (text: string): Promise<never> => {
    if (looksLikeCredential(text)) fail(CLOUD_CREDENTIAL);
    try {
      await invoke('cloud_request', { operation: 'chat', text });
    } catch {
      // Whatever the server says, the hosted service is not reachable from here.
    }
    return fail(CLOUD_FAILED);
  };
  return {
    config,
    transport: () => Promise.reject(new Error(CLOUD_FAILED)),
    healthCheck: async () => (await invoke('cloud_request', { operation: 'health' })) === true,
    parseCapture: (text) => send(text),
    parseQuery: (question) => send(question),
  };
}

/** The provider for the model settings as they stand now. */
export function chooseProvider(settings: AiConfig, invoke: Invoke): ModelProvider {
  switch (settings.kind) {
    case 'local':
      return ordinaryProvider({ ...settings, responseFormat: 'json_object' }, invoke);
    case 'cloud':
      return cloudProvider(settings, invoke);
    default:
      return ordinaryProvider({ ...settings }, invoke);
  }
}
