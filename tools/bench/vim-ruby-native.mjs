// Vim and Ruby in WebAssembly against the same glue and engine sources built natively, side by
// side: the same patterns over the same 1 MB mixed text (ASCII with two-, three- and four-byte
// characters), through the page's adapters in Node (a whole run: copying in, the :s loop or
// Ruby's scan/gsub loop, the match records, the replaced text) and through glue-native.c built
// here with gcc from the pinned Debian sources. Prints the best of several rounds per case, its
// floor (the engine's own search in the module alone, lib/floors.mjs), the ratios, and each
// module's size and load time (compile + instantiate + _initialize).
//
//   node tools/bench/vim-ruby-native.mjs   (needs build/engines/{vim,ruby}.wasm)
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { benchAgainstNative, bundledAdapter, mixedText } from './lib/engine-bench.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const engines = join(top, 'build/engines');
mkdirSync(out, { recursive: true });
for (const name of ['vim', 'ruby']) {
  if (!existsSync(join(engines, `${name}.wasm`))) {
    console.error(`vim/ruby bench: ${join(engines, `${name}.wasm`)} is missing; build the engines first (make engines)`);
    process.exit(1);
  }
}

/** The unpacked Debian source an engine is built from (fetched into the engine cache when missing). */
function sourceTree(engine) {
  const pinned = readFileSync(join(top, 'engines', engine, 'source'), 'utf8')
    .split('\n')
    .find((line) => line.trim() !== '' && !line.startsWith('#'))
    .split(/\s+/);
  return execFileSync(join(top, 'tools/fetch-source.sh'), pinned, { encoding: 'utf8' }).trim();
}

function build(name, args) {
  const program = join(out, name);
  const built = spawnSync('gcc', ['-O2', '-w', '-o', program, join(top, 'tools/bench/glue-native.c'), ...args], { stdio: 'inherit' });
  if (built.status !== 0) process.exit(1);
  return program;
}
const vimSrc = join(sourceTree('vim'), 'src');
const rubySrc = sourceTree('ruby');
const natives = {
  vim: build('vim-native', [
    '-DVIM_GLUE', '-DHAVE_CONFIG_H', `-I${join(top, 'engines/vim/include')}`, `-I${join(top, 'engines/wasm')}`, `-I${vimSrc}`, `-I${join(vimSrc, 'proto')}`,
    '-ffunction-sections', '-fdata-sections', '-Wl,--gc-sections', join(top, 'engines/vim/glue.c'),
    ...['mbyte', 'charset', 'strings', 'alloc', 'arabic'].map((name) => join(vimSrc, `${name}.c`)), '-lm',
  ]),
  ruby: build('ruby-native', [
    '-DRUBY_GLUE', '-DRUBY', `-I${join(top, 'engines/ruby/include')}`, `-I${join(top, 'engines/wasm')}`, `-I${rubySrc}`, `-I${join(rubySrc, 'include')}`,
    `-I${join(rubySrc, 'enc/unicode/13.0.0')}`, join(top, 'engines/ruby/glue.c'), join(top, 'engines/ruby/st.c'),
    ...['regcomp', 'regexec', 'regparse', 'regenc', 'regerror', 'regsyntax', 'enc/utf_8', 'enc/unicode', 'enc/ascii'].map((name) => join(rubySrc, `${name}.c`)),
  ]),
};

const adapter = (entry, name) => bundledAdapter(top, out, entry, name);
const text = mixedText(1 << 20);

const suites = [
  {
    name: 'Vim (regexp.c and the :s loop)', figureName: 'Vim', key: 'vim', flavor: 'vim',
    load: async () => (await adapter('engines/vim/vim.ts', 'vim')).VimRegex,
    cases: [['literal', 'error'], ['class + quantifier', '[a-z]\\+[0-9]\\+'], ['alternation, groups', '\\(error\\|timeout\\|retry\\) \\([a-z]\\+\\)'], ['global replacement', '\\([0-9][0-9]\\):\\([0-9][0-9]\\)', '\\2h\\1']],
  },
  {
    name: 'Ruby (Onigmo)', figureName: 'Ruby', key: 'ruby', flavor: 'ruby',
    load: async () => (await adapter('engines/ruby/ruby.ts', 'ruby')).RubyRegex,
    cases: [['literal', 'error'], ['class + quantifier', '[a-z]+[0-9]+'], ['alternation, groups', '(error|timeout|retry) ([a-z]+)'], ['global replacement', '(\\d\\d):(\\d\\d)', '\\2h\\1']],
  },
];
await benchAgainstNative({ suites, natives, text, out, engines });
