// What the shell needs of the capture pipeline: turning a capture into a
// staged-ready proposal, a question into a search, and the model check. The
// binding to the pipeline modules lives in pipeline-binding.ts.

import type { CommandCall } from './api';
import type { AiConfig, Snapshot } from './types';
import type { Interpretation } from './state';

export interface CapturePipeline {
  /** A checked proposal for the capture text, or a thrown failure with one message. */
  parseCapture(config: AiConfig, call: CommandCall, text: string, context: { snapshot: Snapshot; now: string }): Promise<unknown>;
  /** The proposal to stage after matching it against a fresh snapshot; throws its one message. */
  reconcile(proposal: unknown, snapshot: Snapshot, text: string): unknown;
  parseQuery(config: AiConfig, call: CommandCall, question: string): Promise<Interpretation>;
  healthCheck(config: AiConfig, call: CommandCall): Promise<boolean>;
}
