# Writes the regular expressions of Python's standard library as JSON lines {"pattern", "flags",
# "origin"}: the first argument of re.compile, re.match and the other calls of the re module when it
# is a string constant, with the flags when they are re's constants joined by |.
#
#   python3 extract-python.py FOLDER
import ast
import json
import os
import sys

calls = {'compile': 1, 'match': 2, 'search': 2, 'fullmatch': 2, 'findall': 2, 'finditer': 2, 'split': 3, 'sub': 4, 'subn': 4}
letters = {'I': 'i', 'IGNORECASE': 'i', 'M': 'm', 'MULTILINE': 'm', 'S': 's', 'DOTALL': 's', 'X': 'x', 'VERBOSE': 'x',
           'A': 'a', 'ASCII': 'a', 'U': '', 'UNICODE': ''}


def flag_letters(node):
    """The letters of a flags expression, or None when it is not made of re's constants."""
    if node is None:
        return ''
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.BitOr):
        left, right = flag_letters(node.left), flag_letters(node.right)
        return None if left is None or right is None else left + right
    if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id == 're' and node.attr in letters:
        return letters[node.attr]
    if isinstance(node, ast.Constant) and node.value == 0:
        return ''
    return None


seen = set()
for folder, subfolders, files in sorted(os.walk(sys.argv[1])):
    subfolders.sort()
    for name in sorted(files):
        if not name.endswith('.py'):
            continue
        path = os.path.join(folder, name)
        try:
            with open(path, encoding='utf-8') as source:
                tree = ast.parse(source.read(), path)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        for node in ast.walk(tree):
            if not (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and isinstance(node.func.value, ast.Name)):
                continue
            if node.func.value.id != 're' or node.func.attr not in calls or not node.args:
                continue
            first = node.args[0]
            if not (isinstance(first, ast.Constant) and isinstance(first.value, str)):
                continue
            position = calls[node.func.attr]
            flags_node = node.args[position] if len(node.args) > position else None
            for keyword in node.keywords:
                if keyword.arg == 'flags':
                    flags_node = keyword.value
            flags = flag_letters(flags_node)
            if flags is None or (first.value, flags) in seen:
                continue
            seen.add((first.value, flags))
            flags = ''.join(sorted(set(flags)))
            print(json.dumps({'pattern': first.value, 'flags': flags, 'origin': f'{path}:{node.lineno}'}))
