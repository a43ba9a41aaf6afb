/**
 * A map that is never changed: `with` and `without` answer a new map that shares the old one's
 * entries. The Files view's texts grow a batch of files at a time, up to tens of thousands of
 * them, and copying the whole map for each batch would cost time on the page's thread that grows
 * with the square of the files. Each change adds a layer on top; a layer is merged into the one
 * below it while that one holds no more than twice as many entries, so the layers stay few (about
 * the logarithm of the entries) and each entry is copied about that many times in all.
 */

/** Marks a key removed by a layer above the ones that hold it. */
const gone = Symbol('gone');

export class LayeredMap<V> {
  static empty<V>(): LayeredMap<V> {
    return new LayeredMap<V>([]);
  }

  /** Oldest first; none is changed once it is a layer. */
  private constructor(private readonly layers: readonly ReadonlyMap<string, V | typeof gone>[]) {}

  get(key: string): V | undefined {
    for (let i = this.layers.length - 1; i >= 0; i--) {
      const layer = this.layers[i];
      if (!layer.has(key)) continue;
      const value = layer.get(key)!;
      return value === gone ? undefined : value;
    }
    return undefined;
  }

  has(key: string): boolean {
    for (let i = this.layers.length - 1; i >= 0; i--) {
      const layer = this.layers[i];
      if (layer.has(key)) return layer.get(key) !== gone;
    }
    return false;
  }

  /** The map with these entries set, later ones over earlier ones; this one where there are none. */
  with(entries: readonly (readonly [string, V])[]): LayeredMap<V> {
    return entries.length === 0 ? this : this.layered(new Map(entries));
  }

  /** The map without these keys; this one where it holds none of them. */
  without(keys: readonly string[]): LayeredMap<V> {
    const held = keys.filter((key) => this.has(key));
    return held.length === 0 ? this : this.layered(new Map(held.map((key) => [key, gone])));
  }

  /** Every entry, each key once, in no set order. */
  *entries(): IterableIterator<[string, V]> {
    const seen = new Set<string>();
    for (let i = this.layers.length - 1; i >= 0; i--) {
      for (const [key, value] of this.layers[i]) {
        if (seen.has(key)) continue;
        seen.add(key);
        if (value !== gone) yield [key, value];
      }
    }
  }

  get size(): number {
    let count = 0;
    for (const _ of this.entries()) count++;
    return count;
  }

  private layered(top: Map<string, V | typeof gone>): LayeredMap<V> {
    const layers = [...this.layers];
    let upper = top;
    while (layers.length > 0 && layers[layers.length - 1].size <= 2 * upper.size) {
      const merged = new Map(layers.pop()!);
      for (const [key, value] of upper) merged.set(key, value);
      // Nothing lies below the lowest layer for a mark to hide.
      if (layers.length === 0) for (const [key, value] of merged) if (value === gone) merged.delete(key);
      upper = merged;
    }
    layers.push(upper);
    return new LayeredMap(layers);
  }
}
