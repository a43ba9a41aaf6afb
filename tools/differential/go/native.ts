// The Go differential tests' native side: the engine's core.go built natively by the same Go release.
import { buildToolchainHarness } from '../built-harness';

export function goHarness(): string {
  return buildToolchainHarness({
    name: 'go',
    files: { 'core.go': 'engines/go/core.go', 'harness.go': 'tools/differential/go/harness.go' },
    command: ['/usr/lib/go-1.19/bin/go', 'build', '-o', '{out}', 'core.go', 'harness.go'],
    env: { GOROOT: '/usr/lib/go-1.19', GOFLAGS: '-mod=mod', GOPROXY: 'off', GO111MODULE: 'off', CGO_ENABLED: '0' },
  });
}
