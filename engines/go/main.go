//go:build js && wasm

// The Go flavor's program for the web view: it publishes `glimmetGo` with `compile` and `find`
// and then waits for calls. The last pattern that compiled is kept for the finds that follow, and
// so is the last subject. A panic inside a call is recovered and answered as { panic: message },
// so the program never exits on a bad call.

package main

import (
	"encoding/binary"
	"fmt"
	"math"
	"regexp"
	"runtime"
	"runtime/debug"
	"runtime/metrics"
	"syscall/js"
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

// forPage answers a search ready for the page: { count, positions, spans?, replaced? }, each a
// byte array the page reads as it is. positions holds the first keep matches in the page's packed
// layout, as float64 numbers: UTF-16 start and end, the number k of groups that took part, then k
// times the group, the group again when it is named or -1, start and end. With a template, spans
// holds each kept match's piece's UTF-16 span in the replaced text, also as float64 numbers, and
// replaced that text in UTF-16 units (two bytes each), which the page reads as a text at once.
func forPage(text string, found findResult, hasTemplate bool, keep int) any {
	names := compiled.SubexpNames()
	units := offsetsOf(text)
	kept := len(found.matches)
	if keep < kept {
		kept = keep
	}
	// Room for every group taking part: growing step by step would leave several times the
	// answer's size behind.
	positions := numbers{bytes: room(positionScratch, 8*kept*(3+4*(len(names)-1)))}
	for _, m := range found.matches[:kept] {
		positions.put(units.at(m[0]))
		positions.put(units.at(m[1]))
		tookPart := positions.put(0)
		groups := 0
		for g := 1; g < len(names); g++ {
			if m[2*g] < 0 {
				continue
			}
			positions.put(int32(g))
			if names[g] != "" {
				positions.put(int32(g))
			} else {
				positions.put(-1)
			}
			positions.put(units.at(m[2*g]))
			positions.put(units.at(m[2*g+1]))
			groups++
		}
		positions.set(tookPart, int32(groups))
	}
	positionScratch = positions.bytes
	answer := map[string]any{"count": len(found.matches), "positions": bytesToJS(positions.bytes)}
	if hasTemplate {
		spans := numbers{bytes: room(spanScratch, 16*kept)}
		// The replaced text's length in units less the subject's, up to the current match.
		grown := int64(0)
		copied := 0
		replaced := unitScratch[:0]
		if cap(replaced) < len(text)+len(text)/8 {
			replaced = make([]uint16, 0, len(text)+len(text)/8)
		}
		for k, m := range found.matches {
			startUnits := int64(units.at(m[0]))
			endUnits := int64(units.at(m[1]))
			piece := found.pieces[k]
			pieceUnits := utf16Len(piece)
			if k < kept {
				spans.put(int32(startUnits + grown))
				spans.put(int32(startUnits + grown + pieceUnits))
			}
			grown += pieceUnits - (endUnits - startUnits)
			replaced = appendUTF16(replaced, text[copied:m[0]])
			replaced = appendUTF16(replaced, piece)
			copied = m[1]
		}
		replaced = appendUTF16(replaced, text[copied:])
		spanScratch, unitScratch = spans.bytes, replaced
		answer["spans"] = bytesToJS(spans.bytes)
		answer["replaced"] = unitsToJS(replaced)
	}
	return answer
}

// The arrays answers are written into, kept from call to call: each answer is copied out to the
// page, and a large one would otherwise leave arrays of its size behind at every key.
var (
	positionScratch []byte
	spanScratch     []byte
	unitScratch     []uint16
)

// room answers scratch emptied, or a new empty array when scratch holds fewer than n bytes.
func room(scratch []byte, n int) []byte {
	if cap(scratch) < n {
		return make([]byte, 0, n)
	}
	return scratch[:0]
}

// numbers appends float64 numbers, little-endian, to a byte array: the page's typed arrays read
// them in place.
type numbers struct{ bytes []byte }

// put appends n and answers where it was put.
func (n *numbers) put(value int32) int {
	at := len(n.bytes)
	n.bytes = binary.LittleEndian.AppendUint64(n.bytes, math.Float64bits(float64(value)))
	return at
}

func (n *numbers) set(at int, value int32) {
	binary.LittleEndian.PutUint64(n.bytes[at:], math.Float64bits(float64(value)))
}

// appendUTF16 appends well-formed UTF-8 text as UTF-16 units.
func appendUTF16(units []uint16, text string) []uint16 {
	for i := 0; i < len(text); i++ {
		if text[i] >= 0x80 {
			for _, r := range text[i:] {
				if r > 0xffff {
					r -= 0x10000
					units = append(units, uint16(0xd800+(r>>10)), uint16(0xdc00+(r&0x3ff)))
				} else {
					units = append(units, uint16(r))
				}
			}
			return units
		}
		units = append(units, uint16(text[i]))
	}
	return units
}

// unitsToJS copies UTF-16 units into a new Uint8Array, two bytes each, little-endian as the web
// platform's typed arrays are on WebAssembly's hosts.
func unitsToJS(units []uint16) js.Value {
	if len(units) == 0 {
		return bytesToJS(nil)
	}
	return bytesToJS(unsafe.Slice((*byte)(unsafe.Pointer(&units[0])), 2*len(units)))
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
