// The one function of pako (npm) the Java adapter uses: raw inflate, synchronous.
declare module 'pako/lib/inflate' {
  export function inflateRaw(data: Uint8Array): Uint8Array;
}
