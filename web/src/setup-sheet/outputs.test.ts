import { afterEach, describe, expect, it } from 'vitest';
import { saveXls } from './outputs';

type Answer = () => Promise<unknown>;
function shellWith(answer: Answer) {
  const calls: [string, unknown][] = [];
  (globalThis as unknown as { window: unknown }).window = {
    __VELQUOR__: {
      label: 'setupsheet',
      invoke: (command: string, args: unknown) => {
        calls.push([command, args]);
        return answer();
      },
      listen: async () => () => {},
    },
  };
  return calls;
}

afterEach(() => {
  delete (globalThis as unknown as { window?: unknown }).window;
});

describe('saving the workbook in the shell', () => {
  it('asks the save dialog with the filter of the extension; a cancel is no failure', async () => {
    const cases: [string, string, string][] = [
      ['setup-sheet-O1234.xls', 'Excel (XLS)', 'xls'],
      ['sheet.html', 'HTML', 'html'],
    ];
    for (const [name, filterName, filterExt] of cases) {
      const calls = shellWith(async () => null);
      await expect(saveXls('<html/>', name)).resolves.toBeUndefined();
      expect(calls).toEqual([
        ['save_file_dialog', { content: '<html/>', defaultFilename: name, filterName, filterExt }],
      ]);
    }
  });

  it('passes a failing dialog on, with no download instead', async () => {
    shellWith(() => Promise.reject(new Error('Permission denied (os error 13)')));
    await expect(saveXls('<html/>', 'a.xls')).rejects.toThrow('Permission denied (os error 13)');
  });
});
