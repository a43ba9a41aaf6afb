// The Rust flavor's glue for WebAssembly: the exports the adapter (rust.ts) calls. Strings cross
// as UTF-8 in blocks the adapter allocates with `alloc`; every answer is written to one output
// buffer that `out_ptr` and `out_len` expose until the next call; a search answered ready for the
// page to a buffer of 32-bit numbers (`words_ptr`, `words_len`) and one of UTF-16 units
// (`units_ptr`, `units_len`).

mod core;

use regex::Regex;
use std::cell::RefCell;

struct State {
    compiled: Option<Regex>,
    /// Per group (0 too): whether it has a name.
    named: Vec<bool>,
    output: Vec<u8>,
    words: Vec<i32>,
    units: Vec<u16>,
}

thread_local! {
    static STATE: RefCell<State> =
        RefCell::new(State { compiled: None, named: Vec::new(), output: Vec::new(), words: Vec::new(), units: Vec::new() });
}

/// Byte offsets into a UTF-8 text as UTF-16 offsets: a cursor walks the bytes forwards or
/// backwards to each offset asked for. Matches come in order and their groups lie inside them, so
/// the whole walk is about the text's length. An offset inside a character maps to its start.
struct Utf16Offsets<'a> {
    bytes: &'a [u8],
    ascii: bool,
    byte: usize,
    unit: i32,
}

fn is_continuation(byte: u8) -> bool {
    byte & 0xc0 == 0x80
}

/// The UTF-16 units of the character whose first byte is `lead`.
fn units_of_lead(lead: u8) -> i32 {
    if lead >= 0xf0 {
        2
    } else {
        1
    }
}

use crate::core::units_of_word;

impl<'a> Utf16Offsets<'a> {
    fn new(text: &'a str, units: i64) -> Self {
        Utf16Offsets { bytes: text.as_bytes(), ascii: units == text.len() as i64, byte: 0, unit: 0 }
    }

    fn at(&mut self, offset: i32) -> i32 {
        let bytes = self.bytes;
        let mut offset = (offset.max(0) as usize).min(bytes.len());
        if self.ascii {
            return offset as i32;
        }
        while offset < bytes.len() && is_continuation(bytes[offset]) {
            offset -= 1;
        }
        while self.byte > offset {
            self.byte -= 1;
            let c = bytes[self.byte];
            if !is_continuation(c) {
                self.unit -= units_of_lead(c);
            }
        }
        while self.byte + 8 <= offset {
            let word = u64::from_le_bytes(bytes[self.byte..self.byte + 8].try_into().unwrap());
            self.unit += units_of_word(word);
            self.byte += 8;
        }
        while self.byte < offset {
            let c = bytes[self.byte];
            self.byte += 1;
            if !is_continuation(c) {
                self.unit += units_of_lead(c);
            }
        }
        self.unit
    }
}

/// Allocates at least one byte, so that even an empty string has a real pointer.
#[no_mangle]
pub extern "C" fn alloc(bytes: usize) -> *mut u8 {
    let mut block = Vec::<u8>::with_capacity(bytes.max(1));
    let pointer = block.as_mut_ptr();
    std::mem::forget(block);
    pointer
}

/// Frees a block from `alloc`, given the same byte count.
#[no_mangle]
pub unsafe extern "C" fn dealloc(pointer: *mut u8, bytes: usize) {
    drop(Vec::from_raw_parts(pointer, 0, bytes.max(1)));
}

unsafe fn text<'a>(pointer: *const u8, length: usize) -> &'a str {
    // The adapter writes these bytes with the web platform's UTF-8 encoder.
    std::str::from_utf8(std::slice::from_raw_parts(pointer, length)).expect("the adapter sends UTF-8")
}

/// Compiles a pattern with flag letters: 1 with the group names in the output (per slot a 32-bit
/// length and the name's bytes), 0 with the library's error text.
#[no_mangle]
pub unsafe extern "C" fn compile(pattern: *const u8, length: usize, flags: *const u8, flags_length: usize) -> u32 {
    let pattern = text(pattern, length);
    let flags = std::slice::from_raw_parts(flags, flags_length);
    STATE.with(|cell| {
        let mut state = cell.borrow_mut();
        state.output.clear();
        match core::compile(pattern, flags) {
            Ok(re) => {
                state.named = re.capture_names().map(|name| name.is_some()).collect();
                for name in re.capture_names() {
                    let name = name.unwrap_or("").as_bytes();
                    state.output.extend_from_slice(&(name.len() as u32).to_le_bytes());
                    state.output.extend_from_slice(name);
                }
                state.compiled = Some(re);
                1
            }
            Err(message) => {
                state.output.extend_from_slice(message.as_bytes());
                0
            }
        }
    })
}

/// Finds the last compiled pattern's matches (and replaces them): 1 when found, 0 when the replaced
/// text would pass `max_length` UTF-16 units. No replacement when `replacement` is 0 or its length
/// is 0xFFFFFFFF; a negative `max_length` means no cap. With `keep` negative the output holds the
/// count, the slots and the pieces, by bytes. With `keep` 0 or more the answer is ready for the
/// page: the words hold the count, the first `keep` matches packed (UTF-16 start, end, the number
/// k of groups that took part, then k times the group, the group again when it is named or -1,
/// start and end) and per kept match its piece's UTF-16 span in the replaced text, and the units
/// hold the replaced text.
#[no_mangle]
pub unsafe extern "C" fn find(
    subject: *const u8,
    length: usize,
    limit: i32,
    replacement: *const u8,
    replacement_length: u32,
    max_length: i64,
    keep: i32,
) -> u32 {
    // The subject is read without checking: its only writer is the adapter's UTF-8 encoder, and a
    // check of a large subject at every search costs a good part of a plain search for a literal.
    let subject = std::str::from_utf8_unchecked(std::slice::from_raw_parts(subject, length));
    let template = if replacement.is_null() || replacement_length == u32::MAX {
        None
    } else {
        Some(text(replacement, replacement_length as usize))
    };
    STATE.with(|cell| {
        let mut state = cell.borrow_mut();
        let state = &mut *state;
        state.output.clear();
        state.words.clear();
        state.units.clear();
        let re = state.compiled.as_ref().expect("find after a compile");
        let found = match core::find(re, subject, limit as i64, template, max_length) {
            Some(found) => found,
            None => return 0,
        };
        if keep >= 0 {
            for_page(subject, &found, &state.named, keep as usize, &mut state.words, &mut state.units);
            return 1;
        }
        let output = &mut state.output;
        output.reserve(4 + found.slots.len() * 4);
        output.extend_from_slice(&(found.count as u32).to_le_bytes());
        for slot in &found.slots {
            output.extend_from_slice(&slot.to_le_bytes());
        }
        for piece in found.pieces.iter().flatten() {
            output.extend_from_slice(&(piece.len() as u32).to_le_bytes());
            output.extend_from_slice(piece.as_bytes());
        }
        1
    })
}

/// Writes a search's answer ready for the page (see `find`): the words, and the replaced text in
/// UTF-16, which the page reads as a text at once.
fn for_page(subject: &str, found: &core::Found, named: &[bool], keep: usize, words: &mut Vec<i32>, replaced: &mut Vec<u16>) {
    // The subject's length in units is counted only to make room for a replaced text: without one,
    // the cursor's own walk serves as well, and an ASCII subject just costs the walk the count would.
    let subject_units = if found.pieces.is_some() { core::utf16_len(subject) } else { -1 };
    let mut units = Utf16Offsets::new(subject, subject_units);
    let pairs = named.len();
    let kept = found.count.min(keep);
    words.push(found.count as i32);
    for k in 0..kept {
        let slots = &found.slots[2 * pairs * k..2 * pairs * (k + 1)];
        words.push(units.at(slots[0]));
        words.push(units.at(slots[1]));
        let took_part = words.len();
        words.push(0);
        for g in 1..pairs {
            if slots[2 * g] < 0 {
                continue;
            }
            words.push(g as i32);
            words.push(if named[g] { g as i32 } else { -1 });
            words.push(units.at(slots[2 * g]));
            words.push(units.at(slots[2 * g + 1]));
            words[took_part] += 1;
        }
    }
    let pieces = match &found.pieces {
        Some(pieces) => pieces,
        None => return,
    };
    // The text's length in units less the subject's, up to the current match.
    let mut grown: i64 = 0;
    let mut copied = 0;
    replaced.reserve(subject_units as usize + subject_units as usize / 8);
    for (k, piece) in pieces.iter().enumerate() {
        let start = found.slots[2 * pairs * k];
        let end = found.slots[2 * pairs * k + 1];
        let start_units = units.at(start) as i64;
        let end_units = units.at(end) as i64;
        let piece_units = core::utf16_len(piece);
        if k < kept {
            words.push((start_units + grown) as i32);
            words.push((start_units + grown + piece_units) as i32);
        }
        grown += piece_units - (end_units - start_units);
        push_utf16(replaced, &subject[copied..start as usize]);
        push_utf16(replaced, piece);
        copied = end as usize;
    }
    push_utf16(replaced, &subject[copied..]);
}

/// Appends a text's UTF-16 units; its leading ASCII is widened byte for byte, without decoding.
fn push_utf16(out: &mut Vec<u16>, text: &str) {
    let bytes = text.as_bytes();
    let ascii = bytes.iter().position(|&b| b >= 0x80).unwrap_or(bytes.len());
    out.extend(bytes[..ascii].iter().map(|&b| b as u16));
    out.extend(text[ascii..].encode_utf16());
}

#[no_mangle]
pub extern "C" fn out_ptr() -> *const u8 {
    STATE.with(|cell| cell.borrow().output.as_ptr())
}

#[no_mangle]
pub extern "C" fn out_len() -> usize {
    STATE.with(|cell| cell.borrow().output.len())
}

#[no_mangle]
pub extern "C" fn words_ptr() -> *const i32 {
    STATE.with(|cell| cell.borrow().words.as_ptr())
}

#[no_mangle]
pub extern "C" fn words_len() -> usize {
    STATE.with(|cell| cell.borrow().words.len())
}

#[no_mangle]
pub extern "C" fn units_ptr() -> *const u16 {
    STATE.with(|cell| cell.borrow().units.as_ptr())
}

#[no_mangle]
pub extern "C" fn units_len() -> usize {
    STATE.with(|cell| cell.borrow().units.len())
}
