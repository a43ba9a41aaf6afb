// Times the Go flavor's core.go natively: each pattern (flags, template or "-" for none) over the
// text file, best of the given rounds, printed as one JSON object of milliseconds per case.
// Built for GOOS=js it times the same search in WebAssembly; with "between" it collects garbage
// only between rounds, as the engine's program collects only between calls.
//
//   go-native TEXT-FILE ROUNDS [between] < cases (JSON lines {name, pattern, flags, template?})

package main

import (
	"bufio"
	"encoding/json"
	"fmt"
	"os"
	"runtime"
	"runtime/debug"
	"strconv"
	"time"
)

func main() {
	text, err := os.ReadFile(os.Args[1])
	if err != nil {
		panic(err)
	}
	rounds, _ := strconv.Atoi(os.Args[2])
	between := len(os.Args) > 3 && os.Args[3] == "between"
	if between {
		debug.SetGCPercent(-1)
	}
	best := map[string]float64{}
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		var c struct {
			Name     string  `json:"name"`
			Pattern  string  `json:"pattern"`
			Flags    string  `json:"flags"`
			Template *string `json:"template"`
		}
		if err := json.Unmarshal(in.Bytes(), &c); err != nil {
			panic(err)
		}
		re, err := compilePattern(c.Pattern, c.Flags)
		if err != nil {
			panic(err)
		}
		template := ""
		if c.Template != nil {
			template = *c.Template
		}
		for r := 0; r < rounds; r++ {
			if between {
				runtime.GC()
			}
			began := time.Now()
			found := findMatches(re, string(text), -1, template, c.Template != nil, 67108864)
			took := float64(time.Since(began).Microseconds()) / 1000
			if len(found.matches) == 0 && !found.tooLong {
				fmt.Fprintln(os.Stderr, "no matches for", c.Name)
			}
			if previous, ok := best[c.Name]; !ok || took < previous {
				best[c.Name] = took
			}
		}
	}
	out, _ := json.Marshal(best)
	fmt.Println(string(out))
}
