// The model panel: provider kind, address, model name, API key and format,
// the connection check and saving the settings.

import { messageOf } from '../app/api';
import { hostDefaultAi } from '../app/state';
import { usePageStore, useShell } from '../app/use-shell';
import type { AiConfig, Snapshot } from '../app/types';
import {
  configToSave,
  MODEL_KINDS,
  MODEL_OK,
  MODEL_UNREACHABLE,
  modelFormFor,
  OPENAI_EXAMPLE_URL,
  RESPONSE_FORMATS,
} from './settings-model';
import { settingsStore } from './settings-store';

export function ModelPanel() {
  const [state, shell] = useShell();
  const [{ modelCheck }, settings] = usePageStore(settingsStore);
  const form = state.aiForm ?? hostDefaultAi();
  const setForm = (change: Partial<AiConfig>) => shell.set({ aiForm: { ...form, ...change } });

  async function check() {
    const generation = shell.get().generation;
    settings.set({ modelCheck: '正在检查…' });
    try {
      const healthy = await shell.deps.pipeline.healthCheck(form, shell.call);
      if (shell.current(generation)) settings.set({ modelCheck: healthy ? MODEL_OK : MODEL_UNREACHABLE });
    } catch (failure) {
      if (shell.current(generation)) settings.set({ modelCheck: messageOf(failure) });
    }
  }

  async function save() {
    const config = configToSave(form);
    await shell.run(async (current) => {
      const snapshot = await shell.call<Snapshot>('save_ai_config', { config });
      if (!current()) return;
      shell.set({ snapshot, savedAi: { ...config } });
      shell.showToast('模型设置已保存');
    });
  }

  return (
    <section className="panel settings-panel" aria-labelledby="model-heading">
      <h2 id="model-heading">模型</h2>
      <div className="kind-buttons">
        {MODEL_KINDS.map(([kind, label]) => (
          <button
            key={kind}
            type="button"
            className={form.kind === kind ? 'primary' : ''}
            aria-pressed={form.kind === kind}
            onClick={() => {
              shell.set({ aiForm: modelFormFor(kind) });
              settings.set({ modelCheck: '' });
            }}
          >
            {label}
          </button>
        ))}
      </div>
      {form.kind !== 'cloud' && (
        <div className="settings-form">
          <label>
            <span>接口地址</span>
            <input
              value={form.baseUrl}
              placeholder={form.kind === 'ollama' ? 'http://localhost:11434' : OPENAI_EXAMPLE_URL}
              onChange={(e) => setForm({ baseUrl: e.target.value })}
            />
          </label>
          <label>
            <span>模型名称</span>
            <input value={form.model} placeholder="模型名称" onChange={(e) => setForm({ model: e.target.value })} />
          </label>
          {form.kind === 'openai-compatible' && (
            <>
              <label>
                <span>API Key</span>
                <input
                  type="password"
                  autoComplete="off"
                  spellCheck={false}
                  value={form.apiKey}
                  onChange={(e) => setForm({ apiKey: e.target.value })}
                />
              </label>
              <label>
                <span>兼容格式</span>
                <select value={form.responseFormat} onChange={(e) => setForm({ responseFormat: e.target.value })}>
                  {RESPONSE_FORMATS.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label}
                    </option>
                  ))}
                </select>
              </label>
            </>
          )}
        </div>
      )}
      <div className="form-actions">
        <button type="button" onClick={() => void check()}>
          检查连接
        </button>
        <button type="button" className="primary" disabled={state.busy} onClick={() => void save()}>
          保存模型设置
        </button>
      </div>
      {modelCheck !== '' && (
        <p className="model-check" role="status">
          {modelCheck}
        </p>
      )}
    </section>
  );
}
