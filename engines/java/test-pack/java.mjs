// A test-only stand-in for a GraalVM Web Image pack: `GraalVM.run` records its configuration and
// defines `glimmetJava`, unless `globalThis.standInPack.offerNothing` is set. Each call is recorded
// in `globalThis.standInPack.calls` and answered with the next of `globalThis.standInPack.answers`.
const state = (globalThis.standInPack ??= { calls: [], answers: [] });

class Config {}

export const GraalVM = {
  Config,
  async run(args, config) {
    state.calls.push({ started: args, wasm_path: config.wasm_path });
    if (state.offerNothing) return;
    globalThis.glimmetJava = (record) => {
      state.calls.push({ run: record });
      const next = state.answers.shift();
      return typeof next === 'function' ? next(record) : next;
    };
  },
};
