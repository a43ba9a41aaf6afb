// Compares two folders of screenshots pixel by pixel: for each picture in both, how many pixels
// differ and the box they lie in. A restructuring that changes nothing the user sees leaves every
// picture the same.
//
//   node tools/compare-screens.mjs BEFORE_DIR AFTER_DIR
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

/** Decodes a non-interlaced 8-bit PNG (grey, RGB, RGBA, grey with alpha) into its rows of bytes. */
function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0) throw new Error(`unsupported PNG: depth ${depth}, interlace ${interlace}`);
      channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[colour];
      if (!channels) throw new Error(`unsupported PNG colour type ${colour}`);
    } else if (type === 'IDAT') data.push(body);
    else if (type === 'IEND') break;
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (line[i] + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

const [before, after] = process.argv.slice(2);
if (!before || !after) {
  console.error('usage: node tools/compare-screens.mjs BEFORE_DIR AFTER_DIR');
  process.exit(2);
}
let differing = 0;
const names = readdirSync(before).filter((name) => name.endsWith('.png')).sort();
for (const name of names) {
  if (!existsSync(join(after, name))) {
    console.log(`${name}: missing after`);
    differing++;
    continue;
  }
  const a = decodePng(readFileSync(join(before, name)));
  const b = decodePng(readFileSync(join(after, name)));
  if (a.width !== b.width || a.height !== b.height || a.channels !== b.channels) {
    console.log(`${name}: ${a.width}×${a.height} before, ${b.width}×${b.height} after`);
    differing++;
    continue;
  }
  let count = 0, left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const i = (y * a.width + x) * a.channels;
      if (a.pixels.compare(b.pixels, i, i + a.channels, i, i + a.channels) !== 0) {
        count++;
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
  }
  if (count === 0) console.log(`${name}: same`);
  else {
    differing++;
    console.log(`${name}: ${count} pixels differ, within x ${left}–${right}, y ${top}–${bottom}`);
  }
}
for (const name of readdirSync(after).filter((n) => n.endsWith('.png') && !names.includes(n)).sort()) console.log(`${name}: new after`);
console.log(`${names.length} pictures, ${differing} differ`);
