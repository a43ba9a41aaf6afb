//go:build js && wasm

// The Go flavor's program for the web view: it publishes `glimmetGo` with `compile` and `find`
// and then waits for calls. The last pattern that compiled is kept for the finds that follow.
// A panic inside a call is recovered and answered as { panic: message }, so the program never
// exits on a bad call.

package main

import (
	"encoding/binary"
	"fmt"
	"regexp"
	"syscall/js"
	"unsafe"
)

var compiled *regexp.Regexp

// guarded runs a call, answering a recovered panic as { panic: message }.
func guarded(call func(args []js.Value) any) js.Func {
	return js.FuncOf(func(this js.Value, args []js.Value) (answer any) {
		defer func() {
			if r := recover(); r != nil {
				answer = map[string]any{"panic": fmt.Sprint(r)}
			}
		}()
		return call(args)
	})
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

// find(text, limit, replacement or null, maxLength?, keep?) → { offsets, replacements? } or
// { tooLong: true }; with keep, the answer ready for the page (see forPage).
func find(args []js.Value) any {
	if compiled == nil {
		panic("find called before a pattern compiled")
	}
	text := args[0].String()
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

// forPage answers a search ready for the page: { count, words, replaced? }. words holds 32-bit
// numbers: the first keep matches packed (UTF-16 start, end, the number k of groups that took
// part, then k times the group, the group again when it is named or -1, start and end), then,
// with a template, per kept match its piece's UTF-16 span in the replaced text; replaced holds
// that text in UTF-16 units (two bytes each, little-endian), which the page reads as a text at once.
func forPage(text string, found findResult, hasTemplate bool, keep int) any {
	names := compiled.SubexpNames()
	units := newUTF16Offsets(text)
	kept := len(found.matches)
	if keep < kept {
		kept = keep
	}
	words := make([]byte, 0, 4*kept*(3+4*(len(names)-1)))
	put := func(n int32) { words = binary.LittleEndian.AppendUint32(words, uint32(n)) }
	for _, m := range found.matches[:kept] {
		put(units.at(m[0]))
		put(units.at(m[1]))
		tookPart := len(words)
		put(0)
		groups := uint32(0)
		for g := 1; g < len(names); g++ {
			if m[2*g] < 0 {
				continue
			}
			put(int32(g))
			if names[g] != "" {
				put(int32(g))
			} else {
				put(-1)
			}
			put(units.at(m[2*g]))
			put(units.at(m[2*g+1]))
			groups++
		}
		binary.LittleEndian.PutUint32(words[tookPart:], groups)
	}
	answer := map[string]any{"count": len(found.matches)}
	if hasTemplate {
		// The replaced text's length in units less the subject's, up to the current match.
		grown := int64(0)
		copied := 0
		replaced := make([]uint16, 0, len(text)+len(text)/8)
		for k, m := range found.matches {
			startUnits := int64(units.at(m[0]))
			endUnits := int64(units.at(m[1]))
			piece := found.pieces[k]
			pieceUnits := utf16Len(piece)
			if k < kept {
				put(int32(startUnits + grown))
				put(int32(startUnits + grown + pieceUnits))
			}
			grown += pieceUnits - (endUnits - startUnits)
			replaced = appendUTF16(replaced, text[copied:m[0]])
			replaced = appendUTF16(replaced, piece)
			copied = m[1]
		}
		replaced = appendUTF16(replaced, text[copied:])
		answer["replaced"] = unitsToJS(replaced)
	}
	answer["words"] = bytesToJS(words)
	return answer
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

// utf16Offsets maps byte offsets into a UTF-8 text to UTF-16 offsets: a cursor walks the bytes
// forwards or backwards to each offset asked for. Matches come in order and their groups lie
// inside them, so the whole walk is about the text's length. An offset inside a character maps
// to that character's start.
type utf16Offsets struct {
	text  string
	ascii bool
	byte  int
	unit  int32
}

func newUTF16Offsets(text string) *utf16Offsets {
	ascii := true
	for i := 0; i < len(text) && ascii; i++ {
		ascii = text[i] < 0x80
	}
	return &utf16Offsets{text: text, ascii: ascii}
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
	for u.byte > offset {
		u.byte--
		if c := text[u.byte]; !isContinuation(c) {
			u.unit -= unitsOfLead(c)
		}
	}
	for u.byte < offset {
		if u.byte+8 <= offset {
			w := text[u.byte : u.byte+8]
			if (w[0]|w[1]|w[2]|w[3]|w[4]|w[5]|w[6]|w[7])&0x80 == 0 {
				u.byte += 8
				u.unit += 8
				continue
			}
		}
		c := text[u.byte]
		u.byte++
		if !isContinuation(c) {
			u.unit += unitsOfLead(c)
		}
	}
	return u.unit
}

func main() {
	js.Global().Set("glimmetGo", map[string]any{
		"compile": guarded(compile),
		"find":    guarded(find),
	})
	select {}
}
