import { describe, expect, it } from 'vitest';
import { isWellFormedUtf16, ModuleMemory, wasiImports, wasiNotSupported } from './reactor';

/** A module that imports two WASI calls, re-exports them, and has one page of memory. */
function wasiModule(): WebAssembly.Module {
  const name = (text: string) => [text.length, ...new TextEncoder().encode(text)];
  const section = (id: number, body: number[]) => [id, body.length, ...body];
  const wasi = name('wasi_snapshot_preview1');
  return new WebAssembly.Module(new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [1, 0x60, 2, 0x7f, 0x7f, 1, 0x7f]),
    ...section(2, [2, ...wasi, ...name('environ_sizes_get'), 0, 0, ...wasi, ...name('fd_write'), 0, 0]),
    ...section(5, [1, 0, 1]),
    ...section(7, [3, ...name('memory'), 2, 0, ...name('environ_sizes_get'), 0, 0, ...name('fd_write'), 0, 1]),
  ]));
}

describe('WASI answers', () => {
  it('answers every imported call its number, and an empty environment when told 0', () => {
    const module = wasiModule();
    let memory: WebAssembly.Memory | undefined;
    const imports = wasiImports(module, { errno: wasiNotSupported, answers: { environ_sizes_get: 0 } }, () => memory!);
    const instance = new WebAssembly.Instance(module, imports);
    const exports = instance.exports as { memory: WebAssembly.Memory; environ_sizes_get: (a: number, b: number) => number; fd_write: () => number };
    memory = exports.memory;
    new Uint32Array(memory.buffer).fill(0xffffffff, 0, 4);
    expect(exports.environ_sizes_get(0, 8)).toBe(0);
    expect(Array.from(new Uint32Array(memory.buffer, 0, 4))).toEqual([0, 0xffffffff, 0, 0xffffffff]);
    expect(exports.fd_write()).toBe(52);
  });

  it('gives a module without WASI imports an empty import set', () => {
    const empty = new WebAssembly.Module(new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));
    expect(wasiImports(empty, { errno: 52 }, () => { throw new Error('unused'); })).toEqual({});
  });
});

describe('module memory', () => {
  it('copies UTF-16 in and out unit for unit, lone surrogates and long texts included', () => {
    const memory = new ModuleMemory(new WebAssembly.Memory({ initial: 1 }));
    for (const text of ['', 'a', '\ud800x\udfff', '😀'.repeat(10_000) + '\ufeff']) {
      memory.writeUtf16(64, text);
      expect(memory.readUtf16(64, text.length)).toBe(text);
    }
    memory.writeUtf16(0, 'abc\0def');
    expect(memory.readUtf16z(0, 100)).toBe('abc');
    expect(memory.readUtf16z(8, 2)).toBe('de');
  });

  it('copies UTF-8 in and out, keeping a leading byte-order mark', () => {
    const memory = new ModuleMemory(new WebAssembly.Memory({ initial: 1 }));
    for (const [text, bytes] of [['é😀\ufeff', 9], ['\ufeffa', 4], ['a\ud800', 4]] as const) {
      expect(ModuleMemory.utf8Length(text)).toBe(bytes);
      expect(memory.writeUtf8(100, text)).toBe(bytes);
      expect(memory.readUtf8(100, bytes)).toBe(text.replace('\ud800', '\ufffd'));
    }
  });

  it('follows the memory when it grows', () => {
    const raw = new WebAssembly.Memory({ initial: 1 });
    const memory = new ModuleMemory(raw);
    memory.u16();
    raw.grow(1);
    memory.writeUtf16(65_536 + 10, 'far');
    expect(memory.readUtf16(65_536 + 10, 3)).toBe('far');
  });
});

describe('isWellFormedUtf16', () => {
  it.each([
    ['', true], ['abc', true], ['😀', true], ['\ud800', false], ['\udc00a', false], ['a\ud83d', false], ['\ud83d\ud83d\ude00', false],
  ])('%j is %s, natively and without String.prototype.isWellFormed', (text, expected) => {
    expect(isWellFormedUtf16(text)).toBe(expected);
    const proto = String.prototype as { isWellFormed?: () => boolean };
    const native = proto.isWellFormed;
    delete proto.isWellFormed;
    try {
      expect(isWellFormedUtf16(text)).toBe(expected);
      expect(isWellFormedUtf16(text.padStart(5000, 'a'))).toBe(expected);
    } finally {
      proto.isWellFormed = native;
    }
  });

  it('answers a long text from its last check, even after a short one was checked in between', () => {
    const proto = String.prototype as { isWellFormed?: () => boolean };
    const native = proto.isWellFormed;
    const checked: number[] = [];
    proto.isWellFormed = function (this: string) {
      checked.push(this.length);
      return true;
    };
    try {
      const subject = 'é'.repeat(10_000);
      for (const text of [subject, '$1', subject, '$2', subject]) isWellFormedUtf16(text);
      expect(checked).toEqual([10_000, 2, 2]);
    } finally {
      proto.isWellFormed = native;
    }
  });
});
