// The create and unlock form's typed passwords. They live only while a vault
// screen shows: once the vault is ready (and on the shell's reset) they are
// emptied, and a failed attempt keeps them as typed.

import type { Shell } from './shell';
import { pageStore } from './store';

export interface VaultFormFields {
  password: string;
  passwordRepeat: string;
}

const EMPTY: VaultFormFields = { password: '', passwordRepeat: '' };

export const vaultFormStore = pageStore<VaultFormFields, Shell>(() => ({ ...EMPTY }), {
  follow: (shell, store) => {
    const typed = store.get();
    if (shell.get().app === 'ready' && (typed.password !== '' || typed.passwordRepeat !== '')) store.set(EMPTY);
  },
});

/** Sends the create or unlock form. */
export function submitVaultForm(shell: Shell): Promise<void> {
  const { password, passwordRepeat } = vaultFormStore(shell).get();
  return shell.createOrUnlock(password, passwordRepeat);
}
