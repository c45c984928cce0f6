// What the screens need of the capture pipeline: turning a capture into a
// staged-ready proposal, a question into a search, and the model check. The
// shell carries it in its dependencies; the binding to the pipeline modules
// is `capturePipeline` in pipeline/index.ts, which main.tsx hands over.

import type { CommandCall } from './api';
import type { AiConfig, Snapshot } from './types';

/** A question turned into a search: the words to look for and a region code ('' for none). */
export interface Interpretation {
  search: string;
  region: string;
}

export interface CapturePipeline {
  /** A checked proposal for the capture text, or a thrown failure with one message. */
  parseCapture(config: AiConfig, call: CommandCall, text: string, context: { snapshot: Snapshot; now: string }): Promise<unknown>;
  /** The proposal to stage after matching it against a fresh snapshot; throws its one message. */
  reconcile(proposal: unknown, snapshot: Snapshot, text: string): unknown;
  parseQuery(config: AiConfig, call: CommandCall, question: string): Promise<Interpretation>;
  healthCheck(config: AiConfig, call: CommandCall): Promise<boolean>;
}
