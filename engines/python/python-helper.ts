// The helper the Python adapter runs inside Pyodide once after loading, and that the differential
// test runs on the machine's own python3. Pattern, flags, subject and template reach it only as
// the arguments of its functions, never as part of its source.
//
// The subject stays in Python from one search to the next, so that a run over an unchanged text
// does not carry it across again. Answers leave as arrays of numbers and UTF-16 bytes, which
// cross to JavaScript as typed arrays: a list of numbers or a text would cross one item or one
// character at a time.

/** Python source defining `gm_compile`, `gm_subject`, `gm_find` and `gm_first`. */
export const pythonHelper = String.raw`
import re
from array import array
from itertools import chain, islice
from operator import attrgetter

_flags = {'i': re.IGNORECASE, 'm': re.MULTILINE, 's': re.DOTALL, 'x': re.VERBOSE, 'a': re.ASCII}
_compiled = None
# The text searched: the subject with every lone surrogate as U+FFFD, one code point for one.
_subject = ''
# The subject as given: the replaced text keeps its lone surrogates between the matches.
_given = ''
_lone = re.compile('[\ud800-\udfff]')
_flat = chain.from_iterable
_span = re.Match.span
_regs = attrgetter('regs')


def _without_lone_surrogates(text):
    if not text.isascii():
        # The strict encoder refuses a lone surrogate, and checks a text faster than a search.
        try:
            text.encode('utf-16-le')
        except UnicodeEncodeError:
            return _lone.sub('\ufffd', text)
    return text


def _units(text):
    """The length of text in UTF-16 units."""
    return len(text) if text.isascii() else len(text.encode('utf-16-le', 'surrogatepass')) // 2


def gm_compile(pattern, flags):
    """The error's text when re.compile refuses the pattern; otherwise the group names by number."""
    global _compiled
    value = 0
    for letter in flags:
        value |= _flags.get(letter, 0)
    try:
        compiled = re.compile(pattern, value)
    except (re.error, OverflowError, RecursionError, ValueError) as error:
        return str(error)
    _compiled = compiled
    names = [None] * (compiled.groups + 1)
    for name, number in compiled.groupindex.items():
        names[number] = name
    return names


def gm_subject(text):
    """Keeps text as the subject of the searches that follow."""
    global _subject, _given
    _subject = _without_lone_surrogates(text)
    _given = text


def gm_find(limit, template, budget, keep):
    """Searches the subject: 1 for the first match, n > 1 for at most n, -1 for all.

    Answers [count, offsets], offsets the code-point spans of the first keep matches and of all
    their groups ((-1, -1) for a group that took no part); with a template, [count, offsets,
    text, lengths]: the replaced text in UTF-16LE and the UTF-16 length of each of the first keep
    pieces. A bad template answers the error's text; a replaced text longer than budget code
    points or UTF-16 units (unless budget is -1), None.
    """
    compiled = _compiled
    subject = _subject
    if template is not None:
        # re.sub refuses a bad template before it searches, so it is refused where nothing matches
        # too: subbing into the empty text reads the template as re.sub does.
        try:
            compiled.sub(template, '', count=1)
        except (re.error, IndexError) as error:
            return str(error)
    if limit == 1:
        found = compiled.search(subject)
        matches = () if found is None else (found,)
    else:
        matches = compiled.finditer(subject)
        if limit > 0:
            matches = islice(matches, limit)
    stride = 2 * compiled.groups + 2
    if template is None:
        # The spans go from the matches into the array without a loop in Python and without a
        # list of them all: with a list, every offset stays a number object until the end.
        if compiled.groups == 0:
            offsets = array('i', _flat(map(_span, matches)))
        else:
            offsets = array('i', _flat(_flat(map(_regs, matches))))
        count = len(offsets) // stride
        del offsets[keep * stride:]
        return [count, offsets]
    given = _given
    regs = []
    # The stretches of the subject between the matches, each followed by its match's piece.
    parts = []
    total = len(subject)
    last = 0
    for match in matches:
        try:
            piece = match.expand(template)
        except (re.error, IndexError) as error:
            return str(error)
        spans = match.regs
        start, end = spans[0]
        total += len(piece) - (end - start)
        # Stopped as soon as it is too long, before the rest is expanded.
        if 0 <= budget < total:
            return None
        parts += (given[last:start], piece)
        regs.append(spans)
        last = end
    parts.append(given[last:])
    replaced = ''.join(parts)
    units = replaced.encode('utf-16-le', 'surrogatepass')
    if 0 <= budget < len(units) // 2:
        return None
    count = len(regs)
    del regs[keep:]
    offsets = array('i', _flat(_flat(regs)))
    pieces = parts[1:2 * keep:2]
    if len(units) == 2 * len(replaced):
        lengths = array('i', map(len, pieces))
    else:
        lengths = array('i', [_units(piece) for piece in pieces])
    return [count, offsets, units, lengths]


def gm_first(text):
    """The UTF-16 span of the first match in text, or None."""
    found = _compiled.search(_without_lone_surrogates(text))
    if found is None:
        return None
    return [_units(text[:offset]) for offset in found.span()]
`;
