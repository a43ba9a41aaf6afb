// Memory for the next answer of the companion, prepared between runs.
//
// The packed matches and a replaced text written as bytes go to the page with their memory, so
// each answer needs fresh memory for them, and on a large answer its faults cost more than reading
// it did. Between two runs the adapter prepares room of the size the last answer took, a little
// more, its pages written once (`prepareRoom`), which the next answer takes if it fits. Up to
// 8 MB each.

const preparedMost = 1 << 20;
let preparedPositions: Float64Array | null = null;
let preparedBytes: Uint8Array | null = null;
let lastMost = 0;
let lastReplacedLength = 0;
let preparing = false;

/** The prepared room when it holds `size` and not more than twice that, else null; it is taken. */
function takePrepared<T extends Float64Array | Uint8Array>(room: T | null, size: number): T | null {
  return room !== null && room.length >= size && room.length <= 2 * size ? room : null;
}

/** Room for `most` numbers: the prepared room when it fits (what it held is overwritten), else new. */
export function positionsRoom(most: number): Float64Array {
  lastMost = most;
  const room = takePrepared(preparedPositions, most);
  if (room === null) return new Float64Array(most);
  preparedPositions = null;
  return room;
}

/** Room for a replaced text of about `size` bytes, as `positionsRoom`. */
export function replacedRoom(size: number): Uint8Array {
  const room = takePrepared(preparedBytes, size);
  if (room === null) return new Uint8Array(size);
  preparedBytes = null;
  return room;
}

/** A new array of a little more than `size` elements, at most `most`, each of its pages written. */
function preparedRoom<T extends Float64Array | Uint8Array>(make: (size: number) => T, size: number, most: number): T {
  const room = make(Math.min(size + (size >> 3), most));
  for (let k = 0; k < room.length; k += 4096 / room.BYTES_PER_ELEMENT) room[k] = 0;
  return room;
}

/**
 * Prepares, once the run under way has ended, room for an answer the size of the last one, and
 * writes each of its pages, so that the next keystroke's answer finds memory ready.
 */
export function prepareRoom(): void {
  const positions = lastMost >= 8192 && lastMost <= preparedMost && (preparedPositions === null || preparedPositions.length < lastMost);
  const bytes = lastReplacedLength >= 65536 && lastReplacedLength <= 8 * preparedMost && (preparedBytes === null || preparedBytes.length < lastReplacedLength);
  if (preparing || (!positions && !bytes)) return;
  preparing = true;
  setTimeout(() => {
    preparing = false;
    if (positions) preparedPositions = preparedRoom((size) => new Float64Array(size), lastMost, preparedMost);
    if (bytes) preparedBytes = preparedRoom((size) => new Uint8Array(size), lastReplacedLength, 8 * preparedMost);
  }, 0);
}

/** Notes the length of the replaced text just written as bytes, for the room prepared next. */
export function noteReplacedLength(length: number): void {
  lastReplacedLength = length;
}
