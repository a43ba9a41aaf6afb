# Reads CPython's Lib/test/re_tests.py (the data test_re.py's test_re_tests runs) and writes one JSON
# line per row: the pattern, the subject, and the table's answer: "error", "nomatch", or "match" with
# the spans (UTF-16 offsets, -1 for a group that took no part) of the match whose groups give the
# table's expected value, as test_re.py computes it, on this python3; "unheld" when they don't.
#
#   python3 python-re-tests.py FOLDER-OF-re_tests.py
import json
import re
import sys

sys.path.insert(0, sys.argv[1])
from re_tests import FAIL, SYNTAX_ERROR, tests  # noqa: E402


def units(text, at):
    return len(text[:at].encode('utf-16-le')) // 2


for number, t in enumerate(tests):
    pattern, s, outcome = t[0], t[1], t[2]
    row = {'number': number, 'pattern': pattern, 'text': s}
    if outcome == SYNTAX_ERROR:
        row['answer'] = 'error'
    elif outcome == FAIL:
        row['answer'] = 'nomatch'
    else:
        row['answer'] = 'unheld'
        try:
            result = re.compile(pattern).search(s)
        except re.error:
            result = None
        if result is not None:
            held = True
            if len(t) == 5:
                vardict = {'found': result.group(0), 'groups': result.group(), 'flags': result.re.flags}
                for i in range(1, 100):
                    try:
                        gi = result.group(i)
                        vardict['g%d' % i] = 'None' if gi is None else gi
                    except IndexError:
                        vardict['g%d' % i] = 'Error'
                for name in result.re.groupindex.keys():
                    gi = result.group(name)
                    vardict[name] = 'None' if gi is None else gi
                held = eval(t[3], vardict) == t[4]
            if held:
                spans = []
                for g in range(result.re.groups + 1):
                    start, end = result.span(g)
                    spans += [-1, -1] if start < 0 else [units(s, start), units(s, end)]
                row['answer'] = 'match'
                row['spans'] = spans
    print(json.dumps(row))
