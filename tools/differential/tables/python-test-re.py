# Reads CPython's Lib/test/test_re.py with Python's own parser (ast) and writes one JSON line for
# each assertion whose arguments are all literals (str, int, None, tuples and lists of them):
#   assertEqual(re.search(P, S[, FLAGS]).ACCESSOR, V)    "call": "search" (also match, fullmatch),
#     ACCESSOR group(...), groups(), span(...), start(...), end(...) or [N]
#   assertIsNone / assertFalse (re.search(P, S)), assertIsNotNone / assertTrue, assertEqual(…, None)
#                                                        "call": "search", "accessor": "none" / "some"
#   assertEqual(re.sub(P, R, S[, count]), V), also subn   "call": "sub" / "subn"
#   assertEqual(re.split(P, S[, maxsplit]), V),
#   re.findall(P, S)                                      "call": "split" / "findall"
#   checkPatternError(P, MESSAGE[, POS])                  "call": "error"
#   checkTemplateError(P, R, S, MESSAGE[, POS])           "call": "error", "replacement": R
#   assertRaises(re.error, re.compile, P)                 "call": "error" (without a message)
# Flags are written as the python flavor's letters; named groups as their numbers. Positions and
# texts are as Python gives them (code points).
#
#   python3 python-test-re.py FILE
import ast
import json
import re
import sys

FLAGS = {'I': 'i', 'IGNORECASE': 'i', 'M': 'm', 'MULTILINE': 'm', 'S': 's', 'DOTALL': 's',
         'X': 'x', 'VERBOSE': 'x', 'A': 'a', 'ASCII': 'a', 'U': '', 'UNICODE': ''}
ACCESSORS = {'group', 'groups', 'span', 'start', 'end'}


class Unreadable(Exception):
    """A part of an assertion that isn't a literal the table can hold."""


def literal(node):
    try:
        value = ast.literal_eval(node)
    except ValueError:
        raise Unreadable from None
    if isinstance(value, (bytes, float, complex, set, dict)):
        raise Unreadable
    if isinstance(value, (tuple, list)) and any(isinstance(item, bytes) for item in value):
        raise Unreadable
    return value


def flag_letters(node):
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.BitOr):
        return flag_letters(node.left) + flag_letters(node.right)
    if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id == 're' and node.attr in FLAGS:
        return FLAGS[node.attr]
    if isinstance(node, ast.Constant) and node.value == 0:
        return ''
    raise Unreadable


def re_call(node, names):
    """(function, positional literals, keyword literals, flag letters) of re.NAME(...)."""
    if not (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and isinstance(node.func.value, ast.Name)
            and node.func.value.id == 're' and node.func.attr in names):
        raise Unreadable
    flags = ''
    keywords = {}
    for keyword in node.keywords:
        if keyword.arg == 'flags':
            flags = flag_letters(keyword.value)
        else:
            keywords[keyword.arg] = literal(keyword.value)
    return node.func.attr, node.args, keywords, flags


def texts(*values):
    if not all(isinstance(value, str) for value in values):
        raise Unreadable
    return values


def search(node):
    """The row of re.search/match/fullmatch(P, S[, FLAGS])."""
    function, args, keywords, flags = re_call(node, {'search', 'match', 'fullmatch'})
    if keywords or len(args) not in (2, 3):
        raise Unreadable
    if len(args) == 3:
        flags = flag_letters(args[2])
    pattern, text = texts(literal(args[0]), literal(args[1]))
    compiled = re.compile(pattern, sum(getattr(re, letter.upper()) for letter in flags))
    return {'call': function, 'pattern': pattern, 'text': text, 'flags': flags, 'compiled': compiled}


def group_number(compiled, value):
    if isinstance(value, str):
        if value not in compiled.groupindex:
            raise Unreadable
        return compiled.groupindex[value]
    if not isinstance(value, int) or value < 0:
        raise Unreadable
    return value


def accessed(node):
    """The row of re.search(...).ACCESSOR(ARGS) or re.search(...)[N]."""
    if isinstance(node, ast.Subscript):
        row = search(node.value)
        return {**row, 'accessor': 'group', 'args': [group_number(row['compiled'], literal(node.slice))]}
    if not (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.func.attr in ACCESSORS) or node.keywords:
        raise Unreadable
    row = search(node.func.value)
    accessor = node.func.attr
    args = [group_number(row['compiled'], literal(arg)) for arg in node.args]
    if accessor == 'groups' and args:
        raise Unreadable
    return {**row, 'accessor': accessor, 'args': args}


def others(node):
    """The row of re.sub/subn/split/findall with literal arguments."""
    function, args, keywords, flags = re_call(node, {'sub', 'subn', 'split', 'findall'})
    if function in ('sub', 'subn'):
        if len(args) not in (3, 4):
            raise Unreadable
        count = keywords.pop('count', literal(args[3]) if len(args) == 4 else 0)
        if keywords or count not in (0, 1):
            raise Unreadable
        pattern, replacement, text = texts(*(literal(arg) for arg in args[:3]))
        return {'call': function, 'pattern': pattern, 'replacement': replacement, 'text': text, 'flags': flags, 'all': count == 0}
    if len(args) not in (2, 3) or (len(args) == 3 and function != 'split'):
        raise Unreadable
    maxsplit = keywords.pop('maxsplit', literal(args[2]) if len(args) == 3 else 0)
    if keywords or not isinstance(maxsplit, int) or maxsplit < 0:
        raise Unreadable
    pattern, text = texts(literal(args[0]), literal(args[1]))
    row = {'call': function, 'pattern': pattern, 'text': text, 'flags': flags}
    if maxsplit:
        row['maxsplit'] = maxsplit
    return row


def row(call, value):
    for read in (accessed, others):
        try:
            found = read(call)
        except Unreadable:
            continue
        return {**found, 'value': value}
    found = search(call)
    if value is not None:
        raise Unreadable
    return {**found, 'accessor': 'none'}


def rows(tree):
    for node in ast.walk(tree):
        if not (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
                and isinstance(node.func.value, ast.Name) and node.func.value.id == 'self'):
            continue
        method, args = node.func.attr, node.args
        try:
            if method == 'assertEqual' and len(args) == 2:
                try:
                    value = literal(args[1])
                    found = row(args[0], value)
                except Unreadable:
                    found = row(args[1], literal(args[0]))
            elif method in ('assertIsNone', 'assertFalse') and len(args) >= 1:
                found = {**search(args[0]), 'accessor': 'none'}
            elif method in ('assertIsNotNone', 'assertTrue') and len(args) >= 1:
                found = {**search(args[0]), 'accessor': 'some'}
            elif method == 'checkPatternError' and len(args) in (2, 3):
                pattern, message = texts(literal(args[0]), literal(args[1]))
                found = {'call': 'error', 'pattern': pattern, 'text': '', 'flags': '', 'message': message}
                if len(args) == 3:
                    found['position'] = literal(args[2])
            elif (method == 'assertRaises' and len(args) == 3 and ast.unparse(args[0]) == 're.error'
                  and ast.unparse(args[1]) == 're.compile'):
                found = {'call': 'error', 'pattern': texts(literal(args[2]))[0], 'text': '', 'flags': ''}
            elif method == 'checkTemplateError' and len(args) in (4, 5):
                pattern, replacement, text, message = texts(*(literal(arg) for arg in args[:4]))
                found = {'call': 'error', 'pattern': pattern, 'replacement': replacement, 'text': text, 'flags': '', 'message': message}
                if len(args) == 5:
                    found['position'] = literal(args[4])
            else:
                continue
        except (Unreadable, re.error, OverflowError, RecursionError):
            continue
        found.pop('compiled', None)
        yield {'line': node.lineno, **found}


with open(sys.argv[1], encoding='utf-8') as source:
    tree = ast.parse(source.read())
for found in sorted(rows(tree), key=lambda r: r['line']):
    print(json.dumps(found))
