// The panel "记忆与备份": encrypted backup, restore, redacted export and the
// import of an old export file with its preview.

import { useRef } from 'react';
import { messageOf } from '../app/api';
import { FILE_TOO_LARGE, MAX_FILE_BYTES } from '../app/shell';
import { usePageStore, useShell } from '../app/use-shell';
import type { ImportCounts, Snapshot } from '../app/types';
import { RestoreButton } from '../app/VaultScreens';
import { downloadJson } from './download';
import { BACKUP_FILE_NAME, BACKUP_GUIDE_URL, importSummary, REDACTED_FILE_NAME } from './settings-model';
import { settingsStore } from './settings-store';

export function BackupPanel() {
  const [state, shell] = useShell();
  const [{ importPreview }, settings] = usePageStore(settingsStore);
  const importInput = useRef<HTMLInputElement>(null);

  async function exportFile(command: 'export_backup' | 'export_redacted', fileName: string) {
    shell.clearError();
    try {
      const text = await shell.call<string>(command, command === 'export_redacted' ? { maskPrivate: true } : {});
      downloadJson(text, fileName);
    } catch (failure) {
      shell.setError(messageOf(failure));
    }
  }

  async function previewImport(file: File) {
    shell.clearError();
    if (file.size > MAX_FILE_BYTES) {
      shell.setError(FILE_TOO_LARGE);
      return;
    }
    const generation = shell.get().generation;
    try {
      const text = await file.text();
      const counts = await shell.call<ImportCounts>('preview_varnel_json', { text });
      if (shell.current(generation)) settings.set({ importPreview: { text, summary: importSummary(counts) } });
    } catch (failure) {
      if (shell.current(generation)) shell.setError(messageOf(failure));
    }
  }

  async function confirmImport() {
    const preview = settings.get().importPreview;
    if (!preview) return;
    await shell.run(async (current) => {
      const snapshot = await shell.call<Snapshot>('import_varnel_json', { text: preview.text });
      if (!current()) return;
      shell.set({ snapshot });
      settings.set({ importPreview: null });
      shell.showToast('旧记忆已导入');
    });
  }

  return (
    <section className="panel settings-panel" aria-labelledby="backup-heading">
      <h2 id="backup-heading">记忆与备份</h2>
      <div className="form-actions wrap">
        <button type="button" onClick={() => void exportFile('export_backup', BACKUP_FILE_NAME)}>
          导出加密备份
        </button>
        <RestoreButton label="恢复加密备份" />
        <button type="button" onClick={() => void exportFile('export_redacted', REDACTED_FILE_NAME)}>
          导出脱敏清单
        </button>
        <button type="button" onClick={() => importInput.current?.click()}>
          导入旧 Varnel JSON
        </button>
        <input
          ref={importInput}
          type="file"
          accept=".json"
          hidden
          onChange={(event) => {
            const target = event.currentTarget;
            const file = target.files?.[0];
            if (!file) return;
            void previewImport(file).finally(() => {
              target.value = '';
            });
          }}
        />
      </div>
      <a className="button-link" href={BACKUP_GUIDE_URL} target="_blank" rel="noopener noreferrer">
        GitHub 备份教程
      </a>
      {importPreview && (
        <div className="import-preview">
          <p>{importPreview.summary}</p>
          <button type="button" onClick={() => settings.set({ importPreview: null })}>
            取消
          </button>
          <button type="button" className="primary" disabled={state.busy} onClick={() => void confirmImport()}>
            确认导入
          </button>
        </div>
      )}
    </section>
  );
}
