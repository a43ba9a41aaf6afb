// The helper the Python adapter runs inside Pyodide once after loading, and that the differential
// test runs on the machine's own python3. Pattern, flags, subject and template reach it only as
// the arguments of its two functions, never as part of its source.

/** Python source defining `gm_compile` and `gm_find`. */
export const pythonHelper = String.raw`
import re

_flags = {'i': re.IGNORECASE, 'm': re.MULTILINE, 's': re.DOTALL, 'x': re.VERBOSE, 'a': re.ASCII}
_compiled = None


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


def gm_find(subject, limit, template, budget):
    """[offsets, pieces] in code points; a text for a bad template; None past the budget."""
    compiled = _compiled
    if template is not None:
        # re.sub refuses a bad template before it searches, so it is refused where nothing matches
        # too: subbing into the empty text reads the template as re.sub does.
        try:
            compiled.sub(template, '', count=1)
        except (re.error, IndexError) as error:
            return str(error)
    offsets = []
    pieces = None if template is None else []
    total = len(subject)
    if limit == 1:
        found = compiled.search(subject)
        matches = () if found is None else (found,)
    else:
        matches = compiled.finditer(subject)
    groups = range(1, compiled.groups + 1)
    for count, match in enumerate(matches):
        if count == limit:
            break
        offsets.extend(match.span())
        for group in groups:
            offsets.extend(match.span(group))
        if template is not None:
            try:
                piece = match.expand(template)
            except (re.error, IndexError) as error:
                return str(error)
            total += len(piece) - (match.end() - match.start())
            if budget >= 0 and total > budget:
                return None
            pieces.append(piece)
    return [offsets, pieces]
`;
