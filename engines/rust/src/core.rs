// The Rust flavor's matching, shared by the WebAssembly glue (lib.rs) and the native program the
// differential test runs: compile a pattern with flag letters, walk its matches with the library's
// own iteration, and expand a replacement template for each match with the library's own rules,
// stopping as soon as the replaced text would pass a length in UTF-16 units.

use regex::{Regex, RegexBuilder};

/// The regex release built in (the build passes it from the crate it compiles against).
pub const REGEX_VERSION: &str = env!("GLIMMET_REGEX_VERSION");

/// Compiles `pattern` with the flag letters i, m, s, U and x; other letters are ignored. The CRLF
/// mode (R) came with regex 1.9, so a pattern asking for it is refused rather than run without it.
pub fn compile(pattern: &str, flags: &[u8]) -> Result<Regex, String> {
    let mut builder = RegexBuilder::new(pattern);
    for flag in flags {
        match flag {
            b'i' => builder.case_insensitive(true),
            b'm' => builder.multi_line(true),
            b's' => builder.dot_matches_new_line(true),
            b'U' => builder.swap_greed(true),
            b'x' => builder.ignore_whitespace(true),
            b'R' => {
                return Err(format!(
                    "The CRLF mode (flag R) needs regex 1.9 or later; this build has regex {}",
                    REGEX_VERSION
                ))
            }
            _ => &mut builder,
        };
    }
    builder.build().map_err(|error| error.to_string())
}

/// The UTF-16 units of the characters whose first bytes are among the eight bytes of `word`: one
/// per byte that is no continuation byte (10xxxxxx), one more per four-byte lead (11110xxx).
pub fn units_of_word(word: u64) -> i32 {
    const HIGH: u64 = 0x8080_8080_8080_8080;
    let continuation = word & !(word << 1) & HIGH;
    let four_byte_lead = word & (word << 1) & (word << 2) & (word << 3) & HIGH;
    8 - continuation.count_ones() as i32 + four_byte_lead.count_ones() as i32
}

/// The length of a text in UTF-16 units, counted from its bytes eight at a time.
pub fn utf16_len(text: &str) -> i64 {
    let mut chunks = text.as_bytes().chunks_exact(8);
    let mut units: i64 = 0;
    for chunk in &mut chunks {
        units += units_of_word(u64::from_le_bytes(chunk.try_into().unwrap())) as i64;
    }
    for &c in chunks.remainder() {
        if c & 0xc0 != 0x80 {
            units += if c >= 0xf0 { 2 } else { 1 };
        }
    }
    units
}

/// One search: (groups + 1) pairs of byte offsets per match, -1 for a group that took no part,
/// and each match's expanded replacement when one was asked for.
pub struct Found {
    pub count: usize,
    pub slots: Vec<i32>,
    pub pieces: Option<Vec<String>>,
}

/// Finds at most `limit` matches of `re` in `text` (all when negative). With a replacement each
/// match's piece is expanded; when `max_length` is 0 or more and the replaced text would pass it
/// (in UTF-16 units), the search stops and answers None.
pub fn find(re: &Regex, text: &str, limit: i64, replacement: Option<&str>, max_length: i64) -> Option<Found> {
    let take = if limit < 0 { usize::MAX } else { limit as usize };
    let mut found = Found { count: 0, slots: Vec::new(), pieces: replacement.map(|_| Vec::new()) };
    if replacement.is_none() && re.captures_len() == 1 {
        // No groups to report: the plain iteration finds the same matches faster.
        for m in re.find_iter(text).take(take) {
            found.slots.push(m.start() as i32);
            found.slots.push(m.end() as i32);
            found.count += 1;
        }
        return Some(found);
    }
    let mut length = utf16_len(text);
    for caps in re.captures_iter(text).take(take) {
        for slot in 0..caps.len() {
            match caps.get(slot) {
                Some(m) => {
                    found.slots.push(m.start() as i32);
                    found.slots.push(m.end() as i32);
                }
                None => {
                    found.slots.push(-1);
                    found.slots.push(-1);
                }
            }
        }
        found.count += 1;
        if let (Some(template), Some(pieces)) = (replacement, found.pieces.as_mut()) {
            let mut piece = String::new();
            caps.expand(template, &mut piece);
            length += utf16_len(&piece) - utf16_len(caps.get(0).map_or("", |m| m.as_str()));
            if max_length >= 0 && length > max_length {
                return None;
            }
            pieces.push(piece);
        }
    }
    Some(found)
}
