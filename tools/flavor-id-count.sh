#!/usr/bin/env bash
# Counts where code outside flavors/ names a flavor by its id: comparisons (`=== 'lua'`, `!== 'go'`)
# and inline lists of two or more ids (`['go', 're2']`, `is('pcre2', 'java')`), in the TypeScript
# sources outside flavors/, node_modules/, build/, tests/ and the *.test.ts files. A fact about a
# flavor's syntax belongs in its row in flavors/; what these count is what still asks a name instead.
#   tools/flavor-id-count.sh           totals
#   tools/flavor-id-count.sh --files   per file, most first
set -euo pipefail
cd "$(dirname "$0")/.."
ids=$(grep -oE "^  \| '[a-z0-9-]+'" flavors/registry.ts | grep -oE "[a-z0-9-]+" | paste -sd'|')
files=$(grep -rlE "'($ids)'" --include=*.ts --exclude-dir=node_modules --exclude-dir=flavors --exclude-dir=build --exclude-dir=tests . | grep -v '\.test\.ts$' | sort)
# Comparisons: `=== 'id'` and `!== 'id'`.
comparisons() { grep -noE "[!=]== '($ids)'" $files | cut -d: -f1 | sort | uniq -c; }
# Inline lists: two or more quoted ids, comma-separated, between brackets or parentheses (over line breaks).
lists() {
  perl -0777 -ne 'my $n = 0; $n++ while /[\[(]\s*(?:\x27(?:'"$ids"')\x27\s*,\s*)+\x27(?:'"$ids"')\x27\s*,?\s*[\])]/g; print "$n $ARGV\n" if $n' $files
}
if [ "${1:-}" = "--files" ]; then
  { comparisons | awk '{print $2, "comparisons", $1}'; lists | awk '{print $2, "lists", $1}'; } |
    awk '{c[$1] += ($2 == "comparisons") ? $3 : 0; l[$1] += ($2 == "lists") ? $3 : 0} END {for (f in c) print c[f] + l[f], f, c[f], l[f]; for (f in l) if (!(f in c)) print l[f], f, 0, l[f]}' |
    sort -rn | awk '{printf "%-50s %4d comparisons %3d lists\n", $2, $3, $4}'
  exit 0
fi
c=$(comparisons | awk '{s += $1} END {print s + 0}')
l=$(lists | awk '{s += $1} END {print s + 0}')
f=$({ comparisons | awk '{print $2}'; lists | awk '{print $2}'; } | sort -u | wc -l)
echo "flavor ids outside flavors/: $c comparisons, $l inline lists, in $f files"
