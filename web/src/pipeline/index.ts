// The capture pipeline as the shell uses it.
import type { CapturePipeline } from '../app/pipeline-port';
import { chooseProvider } from './provider';
import { reconcile } from './reconcile';

export { chooseProvider } from './provider';
export { checkProposal } from './check';
export { removalClosure } from './closure';
export { reconcile } from './reconcile';

export const capturePipeline: CapturePipeline = {
  parseCapture: (config, call, text, context) => chooseProvider(config, call).parseCapture(text, context),
  reconcile(proposal, snapshot, text) {
    const result = reconcile(proposal, snapshot, text);
    if (!result.ok) throw new Error(result.message);
    return result.value;
  },
  parseQuery: (config, call, question) => chooseProvider(config, call).parseQuery(question),
  healthCheck: (config, call) => chooseProvider(config, call).healthCheck(),
};
