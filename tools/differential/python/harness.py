"""The Python flavor's native harness for the differential test: the machine's own python3
running the same helper as the Pyodide pack (its source is the file named by the first argument).
Reads one case per line on standard input and writes one outcome per line: matches as UTF-16
offsets, errors worded as the page words them, the replaced text when the case replaces."""

import json
import re
import sys

helper = {}
with open(sys.argv[1], encoding='utf-8') as source:
    exec(compile(source.read(), 'helper', 'exec'), helper)

LONE = re.compile('[\ud800-\udfff]')


def upper_first(text):
    return text[:1].upper() + text[1:]


def units(text):
    """The UTF-16 offset of every code point of text, and of its end."""
    table = [0] * (len(text) + 1)
    at = 0
    for index, char in enumerate(text):
        table[index] = at
        at += 2 if ord(char) > 0xFFFF else 1
    table[len(text)] = at
    return table


def run(case):
    names = helper['gm_compile'](case['pattern'], case['flags'])
    if isinstance(names, str):
        return {'id': case['id'], 'ok': False, 'error': upper_first(names)}
    text = case['text']
    template = case.get('replacement')
    helper['gm_subject'](text)
    found = helper['gm_find'](-1 if 'g' in case['flags'] else 1, template, -1, sys.maxsize)
    if isinstance(found, str):
        return {'id': case['id'], 'ok': False, 'error': 'Replacement: ' + upper_first(found)}
    offsets = found[1]
    table = units(text)
    stride = 2 * len(names)
    matches = []
    for at in range(0, len(offsets), stride):
        matches.append([table[o] if o >= 0 else -1 for o in offsets[at:at + stride]])
    outcome = {'id': case['id'], 'ok': True, 'matches': matches}
    if template is not None:
        # Made here on its own from Python's expansion of each match, to hold the helper's to: the
        # page hands Python U+FFFD for each lone surrogate but keeps the subject as it was between
        # matches.
        compiled = helper['_compiled']
        subject = LONE.sub('\ufffd', text)
        every = compiled.finditer(subject) if 'g' in case['flags'] else filter(None, [compiled.search(subject)])
        out, last = [], 0
        for match in every:
            out += (text[last:match.start()], match.expand(template))
            last = match.end()
        out.append(text[last:])
        outcome['replaced'] = ''.join(out)
    return outcome


for line in sys.stdin:
    if line.strip():
        print(json.dumps(run(json.loads(line))), flush=False)
