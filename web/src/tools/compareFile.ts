// Reading the file the compare view is given: the picker first, a hidden
// chooser where there is none, and a refusal of files that are no program
// text (too large to diff, or binary).
import { FileRefusedError, openWithPicker } from '../base/files';
import { normalizeLineEnds } from '../base/text';

export const COMPARE_MAX_BYTES = 20 * 1024 * 1024;
export const TOO_LARGE_TEXT = 'The file is larger than 20 MiB and is not compared';
export const BINARY_TEXT = 'The file holds NUL bytes (not a program text) and is not compared';

export type CompareFile = { text: string; name: string } | { error: string };

const byteLength = (s: string) => (typeof TextEncoder !== 'undefined' ? new TextEncoder().encode(s).length : s.length);

/** The loaded text with LF line ends, or the reason it is refused. */
export function acceptCompareText(content: string, name: string, bytes = byteLength(content)): CompareFile {
  if (bytes > COMPARE_MAX_BYTES) return { error: TOO_LARGE_TEXT };
  if (content.includes('\0')) return { error: BINARY_TEXT };
  return { text: normalizeLineEnds(content), name };
}

/** A file chosen by the hidden chooser, read as text; null when nothing was chosen. */
function chooseWithInput(): Promise<CompareFile | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.style.display = 'none';
    input.addEventListener('change', async () => {
      const file = input.files?.[0];
      input.remove();
      if (!file) return resolve(null);
      if (file.size > COMPARE_MAX_BYTES) return resolve({ error: TOO_LARGE_TEXT });
      try {
        resolve(acceptCompareText(await file.text(), file.name, file.size));
      } catch (e) {
        console.error(e);
        resolve(null);
      }
    });
    input.addEventListener('cancel', () => {
      input.remove();
      resolve(null);
    });
    document.body.appendChild(input);
    input.click();
  });
}

export async function loadCompareFile(): Promise<CompareFile | null> {
  let picked: Awaited<ReturnType<typeof openWithPicker>>;
  try {
    picked = await openWithPicker();
  } catch (e) {
    if (!(e instanceof FileRefusedError)) throw e;
    return { error: e.reason === 'not-text' ? BINARY_TEXT : e.message };
  }
  if (picked === 'cancelled') return null;
  if (picked) return acceptCompareText(picked.content, picked.filename);
  return chooseWithInput();
}
