// The bridge's own cost per file, over a fake host that acts on a real temporary folder with Node:
// listing a tree of 5,000 files, and a replacement of 300 files with backups followed by its undo.
import * as fs from 'node:fs';
import * as os from 'node:os';
import * as path from 'node:path';
import { afterAll, bench, describe } from 'vitest';
import { createFileBridge, type FileChange } from './file-bridge';
import { createFakeFileHost, fakeVersion } from './fake-file-host';

const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'glimmet-bridge-bench-')));
const tree = path.join(root, 'tree');
const edits = path.join(root, 'edits');
for (let d = 0; d < 50; d++) {
  fs.mkdirSync(path.join(tree, `dir${d}`, 'inner'), { recursive: true });
  for (let f = 0; f < 50; f++) {
    fs.writeFileSync(path.join(tree, `dir${d}`, `f${f}.txt`), 'x');
    fs.writeFileSync(path.join(tree, `dir${d}`, 'inner', `g${f}.txt`), 'y');
  }
}
fs.mkdirSync(edits);
const changes: FileChange[] = [];
const line = 'the quick brown fox jumps over the lazy dog\n'.repeat(100);
for (let f = 0; f < 300; f++) {
  fs.writeFileSync(path.join(edits, `file${f}.txt`), line);
  changes.push({ path: `file${f}.txt`, before: line, after: line.replaceAll('fox', 'cat'), version: fakeVersion(new TextEncoder().encode(line)), utf8: true });
}
const files = createFileBridge(createFakeFileHost(root).shell);
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

describe('file bridge', () => {
  bench('scanFolder: 100 folders, 5,000 files', async () => {
    await files.scanFolder(tree, () => false);
  }, { iterations: 5 });

  bench('replaceFiles with backups + undoReplace: 300 files of 4.4 kB', async () => {
    const folder = await files.scanFolder(edits, () => false);
    const done = await folder.replaceFiles(changes, true);
    if (done.written.length !== changes.length) throw new Error(JSON.stringify(done));
    const undone = await folder.undoReplace(changes.map((change) => ({ ...change, version: done.versions[change.path] })), done.backupFolder!);
    if (undone.written.length !== changes.length) throw new Error(JSON.stringify(undone));
  }, { iterations: 5 });
});
