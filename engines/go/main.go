//go:build js && wasm

// The Go flavor's program for the web view: it publishes `glimmetGo` with `compile` and `find`
// and then waits for calls. The last pattern that compiled is kept for the finds that follow, and
// so is the last subject. A panic inside a call is recovered and answered as { panic: message },
// so the program never exits on a bad call.

package main

import (
	"encoding/binary"
	"fmt"
	"regexp"
	"runtime"
	"runtime/debug"
	"runtime/metrics"
	"syscall/js"
	"unicode/utf8"
	"unsafe"
)

var compiled *regexp.Regexp

// The subject of the last find. The page searches the same text again at every key; handing it
// over costs an encoding, a copy and a string of its size for the collector each time.
var (
	subject    string
	hasSubject bool
)

// guarded runs a call, answering a recovered panic as { panic: message }, and collects garbage
// once the call is done when the heap has grown enough.
func guarded(call func(args []js.Value) any) js.Func {
	return js.FuncOf(func(this js.Value, args []js.Value) (answer any) {
		defer func() {
			if r := recover(); r != nil {
				answer = map[string]any{"panic": fmt.Sprint(r)}
			}
			collectIfGrown()
		}()
		return call(args)
	})
}

// Collections run between calls, never inside one. The program has one thread, so a collection
// that starts during a search is marked only in small steps as the search allocates, and until
// it ends every pointer the regexp machine writes goes through the write barrier: a third of a
// search with many matches went there. Inside a call little is garbage anyway (the matches live
// until the answer is made), so automatic collection is off and the heap is collected after a
// call once it holds twice what the last collection left.
var (
	heapSample = []metrics.Sample{{Name: "/memory/classes/heap/objects:bytes"}}
	heapLeft   = uint64(minHeapLeft)
)

const minHeapLeft = 4 << 20

func heapInUse() uint64 {
	metrics.Read(heapSample)
	return heapSample[0].Value.Uint64()
}

func collectIfGrown() {
	if heapInUse() < 2*heapLeft {
		return
	}
	runtime.GC()
	heapLeft = heapInUse()
	if heapLeft < minHeapLeft {
		heapLeft = minHeapLeft
	}
}

// compile(pattern, flags) → { groups, names } or the error's text.
func compile(args []js.Value) any {
	re, err := compilePattern(args[0].String(), args[1].String())
	if err != nil {
		return err.Error()
	}
	compiled = re
	names := make([]any, 0, re.NumSubexp()+1)
	for _, name := range re.SubexpNames() {
		names = append(names, name)
	}
	return map[string]any{"groups": re.NumSubexp(), "names": names}
}

// find(text or null for the last one, limit, replacement or null, maxLength?, keep?) →
// { offsets, replacements? } or { tooLong: true }; with keep, the answer ready for the page (see
// forPage).
func find(args []js.Value) any {
	if compiled == nil {
		panic("find called before a pattern compiled")
	}
	if args[0].Type() == js.TypeString {
		subject, hasSubject, subjectOffsets = args[0].String(), true, nil
	} else if !hasSubject {
		panic("find called without a subject")
	}
	text := subject
	limit := args[1].Int()
	hasTemplate := args[2].Type() == js.TypeString
	template := ""
	if hasTemplate {
		template = args[2].String()
	}
	maxLength := int64(-1)
	if len(args) > 3 && args[3].Type() == js.TypeNumber {
		maxLength = int64(args[3].Float())
	}
	found := findMatches(compiled, text, limit, template, hasTemplate, maxLength)
	if found.tooLong {
		return map[string]any{"tooLong": true}
	}
	if len(args) > 4 && args[4].Type() == js.TypeNumber {
		return forPage(text, found, hasTemplate, args[4].Int())
	}
	words := 0
	for _, m := range found.matches {
		words += len(m)
	}
	bytes := make([]byte, 4*words)
	at := 0
	for _, m := range found.matches {
		for _, offset := range m {
			binary.LittleEndian.PutUint32(bytes[at:], uint32(int32(offset)))
			at += 4
		}
	}
	answer := map[string]any{"offsets": bytesToJS(bytes)}
	if hasTemplate {
		pieces := make([]any, len(found.pieces))
		for i, piece := range found.pieces {
			pieces[i] = piece
		}
		answer["replacements"] = pieces
	}
	return answer
}

// forPage answers a search ready for the page: { count, positions, spans?, replaced? }, each an
// [address, length] of an array of the program's own, which the page reads out of the program's
// memory before it calls again: copying each into a new JavaScript array from here cost more than
// the page's one copy. positions holds the first keep matches in the page's packed layout, as
// float64 numbers: UTF-16 start and end, the number k of groups that took part, then k times the
// group, the group again when it is named or -1, start and end. With a template, spans holds each
// kept match's piece's UTF-16 span in the replaced text, also as float64 numbers, and replaced
// that text in UTF-16 units, which the page reads as a text at once.
func forPage(text string, found findResult, hasTemplate bool, keep int) any {
	names := compiled.SubexpNames()
	units := offsetsOf(text)
	kept := len(found.matches)
	if keep < kept {
		kept = keep
	}
	// Room for every group taking part: growing step by step would leave several times the
	// answer's size behind.
	positions := room(positionScratch, kept*(3+4*(len(names)-1)))
	for _, m := range found.matches[:kept] {
		positions = append(positions, float64(units.at(m[0])), float64(units.at(m[1])), 0)
		tookPart := len(positions) - 1
		groups := 0
		for g := 1; g < len(names); g++ {
			if m[2*g] < 0 {
				continue
			}
			named := -1
			if names[g] != "" {
				named = g
			}
			positions = append(positions, float64(g), float64(named), float64(units.at(m[2*g])), float64(units.at(m[2*g+1])))
			groups++
		}
		positions[tookPart] = float64(groups)
	}
	positionScratch = positions
	answer := map[string]any{"count": len(found.matches), "positions": place(positions)}
	if hasTemplate {
		spans := room(spanScratch, 2*kept)
		// The replaced text's length in units less the subject's, up to the current match.
		grown := int32(0)
		for k, m := range found.matches {
			startUnits, endUnits := units.at(m[0]), units.at(m[1])
			pieceUnits := int32(utf16Len(found.pieces[k]))
			if k < kept {
				spans = append(spans, float64(startUnits+grown), float64(startUnits+grown+pieceUnits))
			}
			grown += pieceUnits - (endUnits - startUnits)
		}
		total := int(units.at(len(text)) + grown)
		replaced := unitScratch
		if cap(replaced) < total {
			replaced = make([]uint16, total)
		}
		replaced = replaced[:total]
		copied, at := 0, 0
		for k, m := range found.matches {
			at = decodeUTF16(replaced, at, text[copied:m[0]])
			at = decodeUTF16(replaced, at, found.pieces[k])
			copied = m[1]
		}
		decodeUTF16(replaced, at, text[copied:])
		spanScratch, unitScratch = spans, replaced
		answer["spans"] = place(spans)
		answer["replaced"] = placeUnits(replaced)
	}
	return answer
}

// The arrays answers are written into, kept from call to call: the page reads each answer out
// of them, and a large one would otherwise leave arrays of its size behind at every key.
var (
	positionScratch []float64
	spanScratch     []float64
	unitScratch     []uint16
)

// room answers scratch emptied, or a new empty array when scratch holds fewer than n numbers.
func room(scratch []float64, n int) []float64 {
	if cap(scratch) < n {
		return make([]float64, 0, n)
	}
	return scratch[:0]
}

// place answers where numbers lie in the program's memory and how many there are.
func place(numbers []float64) []any {
	if len(numbers) == 0 {
		return []any{0, 0}
	}
	return []any{int(uintptr(unsafe.Pointer(&numbers[0]))), len(numbers)}
}

// placeUnits answers where UTF-16 units lie in the program's memory and how many there are.
func placeUnits(units []uint16) []any {
	if len(units) == 0 {
		return []any{0, 0}
	}
	return []any{int(uintptr(unsafe.Pointer(&units[0]))), len(units)}
}

// decodeUTF16 writes well-formed UTF-8 text as UTF-16 units into units from at, which has room
// for them, and answers where they end.
func decodeUTF16(units []uint16, at int, text string) int {
	for i := 0; i < len(text); {
		if c := text[i]; c < 0x80 {
			units[at] = uint16(c)
			at++
			i++
			continue
		}
		r, size := utf8.DecodeRuneInString(text[i:])
		if r > 0xffff {
			r -= 0x10000
			units[at], units[at+1] = uint16(0xd800+(r>>10)), uint16(0xdc00+(r&0x3ff))
			at += 2
		} else {
			units[at] = uint16(r)
			at++
		}
		i += size
	}
	return at
}

// bytesToJS copies bytes into a new Uint8Array.
func bytesToJS(bytes []byte) js.Value {
	array := js.Global().Get("Uint8Array").New(len(bytes))
	js.CopyBytesToJS(array, bytes)
	return array
}

// utf16Offsets maps byte offsets into a UTF-8 text to UTF-16 offsets. A table made once per
// subject holds the units before each block of its bytes; a cursor then walks from the last
// offset asked for, or from the start of the offset's block when that is nearer, so the walk per
// find is about the matches' length, not the text's. An offset inside a character maps to that
// character's start.
type utf16Offsets struct {
	text   string
	ascii  bool
	blocks []int32
	byte   int
	unit   int32
}

const blockBytes = 64

// The subject's table, made on its first find that maps offsets; dropped with the subject.
var subjectOffsets *utf16Offsets

// offsetsOf answers the table of text, the subject, with its cursor at the start.
func offsetsOf(text string) *utf16Offsets {
	if subjectOffsets == nil {
		subjectOffsets = newUTF16Offsets(text)
	}
	subjectOffsets.byte, subjectOffsets.unit = 0, 0
	return subjectOffsets
}

func newUTF16Offsets(text string) *utf16Offsets {
	blocks := make([]int32, len(text)/blockBytes+1)
	ascii := true
	unit := int32(0)
	for i := 0; i < len(text); i++ {
		if i%blockBytes == 0 {
			blocks[i/blockBytes] = unit
		}
		c := text[i]
		if c >= 0x80 {
			ascii = false
			if isContinuation(c) {
				continue
			}
		}
		unit += unitsOfLead(c)
	}
	if len(text)%blockBytes == 0 {
		blocks[len(text)/blockBytes] = unit
	}
	return &utf16Offsets{text: text, ascii: ascii, blocks: blocks}
}

func isContinuation(c byte) bool { return c&0xc0 == 0x80 }

// unitsOfLead is the UTF-16 units of the character whose first byte is lead.
func unitsOfLead(lead byte) int32 {
	if lead >= 0xf0 {
		return 2
	}
	return 1
}

func (u *utf16Offsets) at(offset int) int32 {
	text := u.text
	if offset > len(text) {
		offset = len(text)
	}
	if u.ascii {
		return int32(offset)
	}
	for offset < len(text) && isContinuation(text[offset]) {
		offset--
	}
	from, unit := u.byte, u.unit
	if offset < from || offset-from > blockBytes {
		from = offset - offset%blockBytes
		unit = u.blocks[offset/blockBytes]
	}
	for ; from < offset; from++ {
		if c := text[from]; !isContinuation(c) {
			unit += unitsOfLead(c)
		}
	}
	u.byte, u.unit = offset, unit
	return unit
}

func main() {
	debug.SetGCPercent(-1)
	js.Global().Set("glimmetGo", map[string]any{
		"compile": guarded(compile),
		"find":    guarded(find),
	})
	select {}
}
