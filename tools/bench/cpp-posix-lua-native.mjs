// C++ std::regex, POSIX (musl) and Lua in WebAssembly against the same libraries built natively,
// side by side: the same patterns over the same 1 MB mixed text (ASCII with two-, three- and
// four-byte characters), through the page's adapters in Node (a whole run: copying in, matching,
// the match records, the replaced text) and through small native programs built here (libc++
// with clang++-14, musl with musl-gcc, Debian's liblua5.4). Prints the best of several rounds per
// case, its floor (the engine's own search in the module alone, lib/floors.mjs), the ratios, and
// each module's size and load time (compile + instantiate + _initialize).
//
//   node tools/bench/cpp-posix-lua-native.mjs   (needs build/engines/{cpp,posix,lua}.wasm)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { benchAgainstNative, bundledAdapter, mixedText } from './lib/engine-bench.mjs';

const top = new URL('../..', import.meta.url).pathname;
const out = join(top, 'build/bench');
const engines = join(top, 'build/engines');
mkdirSync(out, { recursive: true });
for (const name of ['cpp', 'posix', 'lua']) {
  if (!existsSync(join(engines, `${name}.wasm`))) {
    console.error(`cpp/posix/lua bench: ${join(engines, `${name}.wasm`)} is missing; build the engines first (make engines)`);
    process.exit(1);
  }
}

function build(name, compiler, args) {
  const program = join(out, name);
  const built = spawnSync(compiler, ['-O2', '-o', program, ...args], { stdio: 'inherit' });
  if (built.status !== 0) process.exit(1);
  return program;
}
const lua = spawnSync('pkg-config', ['--cflags', '--libs', 'lua5.4'], { encoding: 'utf8' }).stdout.trim().split(/\s+/);
const natives = {
  cpp: build('cpp-native', 'clang++-14', ['-stdlib=libc++', '-std=c++17', join(top, 'tools/bench/cpp-native.cc')]),
  posix: build('posix-native', 'musl-gcc', [join(top, 'tools/bench/posix-native.c')]),
  lua: build('lua-native', 'gcc', [join(top, 'tools/bench/lua-native.c'), ...lua]),
};

const adapter = (entry, name) => bundledAdapter(top, out, entry, name);
const text = mixedText(1 << 20);

const suites = [
  {
    name: 'C++ std::regex (ECMAScript, bytes)', figureName: 'C++', key: 'cpp', flavor: 'cpp-ecmascript', dialect: 'ECMAScript',
    load: async () => (await adapter('engines/cpp/cpp.ts', 'cpp')).CppRegex,
    cases: [['literal', 'error'], ['class + quantifier', '[a-z]+[0-9]+'], ['alternation, groups', '(error|timeout|retry) ([a-z]+)'], ['global replacement', '([0-9][0-9]):([0-9][0-9])', '$2h$1']],
  },
  {
    name: 'POSIX ERE (musl)', figureName: 'POSIX', key: 'posix', flavor: 'posix-ere', dialect: true, nativeReplacement: false,
    load: async () => (await adapter('engines/posix/posix.ts', 'posix')).PosixRegex,
    cases: [['literal', 'error'], ['class + quantifier', '[a-z]+[0-9]+'], ['alternation, groups', '(error|timeout|retry) ([a-z]+)'], ['global replacement', '([0-9][0-9]):([0-9][0-9])', '\\2h\\1']],
  },
  {
    name: 'Lua patterns', figureName: 'Lua', key: 'lua', flavor: 'lua',
    load: async () => (await adapter('engines/lua/lua.ts', 'lua')).LuaRegex,
    cases: [['literal', 'error'], ['class + quantifier', '%a+%d+'], ['groups', '(%a+)(%d+)'], ['global replacement', '(%d%d):(%d%d)', '%2h%1']],
  },
];
await benchAgainstNative({ suites, natives, text, out, engines });
