// The Rust differential tests' native side: the engine's core.rs built natively with the same regex release.
import { buildToolchainHarness } from '../built-harness';

export function rustHarness(): string {
  return buildToolchainHarness({
    name: 'rust',
    files: {
      'Cargo.toml': 'tools/differential/rust/Cargo.toml',
      'src/main.rs': 'tools/differential/rust/main.rs',
      'src/core.rs': 'engines/rust/src/core.rs',
      '.cargo/config.toml': 'engines/rust/.cargo/config.toml',
    },
    command: ['sh', '-c', 'CARGO_HOME="$PWD/cargo-home" /usr/bin/cargo build --quiet --offline --release && cp target/release/harness "$0"', '{out}'],
    env: { RUSTC: '/usr/bin/rustc', GLIMMET_REGEX_VERSION: '1.7.1' },
  });
}
