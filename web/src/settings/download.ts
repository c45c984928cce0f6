// Offers a text as a downloaded JSON file through a temporary object address,
// released as soon as the download has started.

export function downloadJson(text: string, fileName: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The click starts the download; the next task may release the address.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
