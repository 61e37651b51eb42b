#!/usr/bin/env python3
"""Writes the seed corpora in corpus/ from the cases the tests use, in each fuzzer's input layout.
Run again after changing a layout; the files are kept in the repository."""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def utf16(text):
    return text.encode('utf-16-le', 'surrogatepass')


def write(fuzzer, data):
    folder = os.path.join(HERE, 'corpus', fuzzer)
    os.makedirs(folder, exist_ok=True)
    name = 'seed-' + hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


# settings_update: key mask, a value for each key chosen, the file.
KEYS = ['position.x', 'position.y', 'alwaysOnTop', 'snapWindow', 'pluginToggle', 'transparency',
        'transparency.alpha', 'inSlit', 'autoResize', 'timerInterval', 'width', 'height', 'showIcon', 'fitText']


def settings(values, text):
    mask = 0
    data = b''
    for i, key in enumerate(KEYS):
        if key in values:
            mask |= 1 << i
            data += struct.pack('<i', values[key])
    return struct.pack('<H', mask) + data + text


BOM = b'\xef\xbb\xbf'
test_files = [b'', b'# mine\r\nVistrel.Position.X :  +005\r\nvistrel.inSlit: FALSE\r\n',
              b'a: 1\r\nvistrel.position.x: 9\nb: 2', b'vistrel.position.x: 1\nvistrel.position.x: 2\nvistrel.inSlit: false\n',
              b'vistrel.inSlit: false\nvistrel.position.x: 5', BOM + b'vistrel.position.x: 1\r\nvistrel.inSlit: false\r\n',
              BOM, BOM + b'vistrel.inSlit: true\r\n', b'  Key.One :\tvalue: with colon \r\nno colon\n']
for text in test_files:
    write('settings_update', settings({'position.x': 5, 'inSlit': 0}, text))
every = {key: (1 if i % 2 else -2147483648 + i) for i, key in enumerate(KEYS)}
write('settings_update', settings(every, b'vistrel.timerInterval: 1\nvistrel.rewrite: * => x\nvistrel.width: 99999999999\r\n'))
write('settings_update', settings(every, b'vistrel.position.y: -0\rvistrel.alwaysOnTop:TRUE\r\r\n'))

# wildcard: pattern length, rule length, room, then the pattern, the rule and the text, each unit
# written as 0xFF and its two bytes.


def units(text):
    out = b''
    raw = utf16(text)
    for i in range(0, len(raw), 2):
        out += b'\xff' + raw[i:i + 2]
    return out


def pattern_units(text):
    # A pair is written as its first half, which the fuzzer makes a whole pair.
    out, raw, i = b'', utf16(text), 0
    while i < len(raw):
        unit = struct.unpack('<H', raw[i:i + 2])[0]
        out += b'\xff' + raw[i:i + 2]
        i += 4 if 0xD800 <= unit <= 0xDBFF else 2
    return out


def wildcard(pattern, text, rule, room=47):
    count = len(utf16(pattern)) // 2 - sum(1 for c in pattern if ord(c) > 0xFFFF)
    return bytes([count, len(utf16(rule)) // 2, room - 1]) + pattern_units(pattern) + units(rule) + units(text)


for pattern, text, rule in [('Inbox', 'Inbox', '[$0]'), ('*', '', '<$1>'), ('?', '😀', '<$1>'), ('??', '😀', ''),
                            ('a?c', 'a😀c', '$1'), ('x*', 'x😀🎉', '$1'), ('*-*', 'a-b-c', '$1|$2'),
                            ('?*?*', 'abcde', '$1.$2.$3.$4'), ('*a*', 'bbb', ''), ('?-*', 'x-yz', '$$1 $2 $0 [$9] $x $'),
                            ('??????????', 'abcdefghij', '$9$1 $10'), ('* - Fire', 'News - Fire', '$1')]:
    write('wildcard', wildcard(pattern, text, rule))
write('wildcard', wildcard('*', '\udc00aaa\ud83d', '$0$0', room=6))

# text: flags (1: the double-byte page, 2: 8-bit text), room, width, a number, then the text.


def text_case(flags, room, width, number, data):
    return bytes([flags]) + struct.pack('<H', room - 1) + bytes([width]) + struct.pack('<i', number) + data


for title in ['Quarterly REPORT.docx', 'ПРИВЕТ, МИР', 'Λέω ΚΑΛΗΜΈΡΑ ΚΌΣΜΕ', '🎉 party', '日本語のタイトル',
              'a' * 30 + '😀' + 'b' * 30, '\ud83d', 'x\udc00y']:
    write('text', text_case(0, 32, 20, -2147483648, utf16(title)) + b'\x1f')
write('text', text_case(0, 4096, 255, 0, utf16('a' * 4094 + '😀')))
for data, flags in [(b'caf\xe9 menu', 2), (b'\x82\xa0\x82\xa2\x82\xa4 abc', 3), (b'\xe2\x82\xac \xed\xa0\x80', 2),
                    (b'ab\x81', 3), (b'A\x93\xfa\x96\x7b', 3)]:
    write('text', text_case(flags, 5, 10, 42, data))

# click_command: the command itself.
for command in [b'@VistrelInternal AlwaysOnTop', b'@vistrelinternal alwaysontop', b'@VistrelInternal',
                b'Z:\\no\\such\\program.exe', b'https://example.org/a?b=c&d', b'viewer.exe  --page 2',
                b'notepad.exe C:\\notes\\todo.txt', b'"C:\\Program Files\\Viewer\\view.exe" --page "two words"',
                b'  "unclosed quote', b'\t', b'x' * 300 + b' ' + b'y' * 300]:
    write('click_command', command)

# title_rules: flags (1: outside the NT family, 2: the double-byte page, 4: a class name, 8: a
# program), the file, the class name, the program's path, then the title.


def rules(file, title, flags=0, klass='', program=''):
    k = utf16(klass)
    p = utf16(program)
    body = struct.pack('<H', len(file)) + file + bytes([(len(k) // 2 + 1) // 2]) + k.ljust((len(k) // 2 + 1) // 2 * 4, b'\0')
    body += struct.pack('<H', len(p) // 2) + p
    return bytes([flags]) + body + (title.encode('cp1252') if flags & 1 else utf16(title))


HELPER = 'Z:\\build\\WindowHelper.exe'
for file, title, flags in [
        (b'vistrel.rewrite: * - Editor => $1\n', 'notes.txt - Editor', 0),
        (b'vistrel.rewrite: *mail* => Mail\nvistrel.rewrite: * => Other\n', 'Inbox - MAIL', 0),
        (b'vistrel.ignore: Secret*\n', 'secret plans', 0),
        (b'vistrel.rewrite: class: RulesTable* => By class\n', 't', 4),
        (b'vistrel.rewrite: class:\t  rulestableclass => Blanks after the prefix\n', 't', 4),
        (b'vistrel.rewrite: program:   windowhelper.exe => By program $0\n', 't', 8),
        (b'vistrel.rewrite: program:*.exe => [$1]\n', 'Anything', 12),
        (BOM + b'vistrel.rewrite: * => First line after a mark\n', 't', 0),
        (b'# vistrel.rewrite: * => commented\nvistrel.rewrite:* => no blank before the arrow needed $$\n', 't', 0),
        (b'a: 1\nvistrel.rewrite: no arrow\nvistrel.ignore: program:\nvistrel.ignore: class: \t\n', 't', 0),
        (b'vistrel.rewrite: caf\xe9 * => Caf\xe9\n', 'CAF\u00c9 MENU', 1),
        ('vistrel.rewrite: café * => Café $1\n'.encode(), 'CAFÉ menu', 0),
        ('vistrel.rewrite: привет* => Привет\n'.encode(), 'ПРИВЕТ, МИР', 0),
        ('vistrel.rewrite: *καλημέρα κόσμε => Ελληνικά\n'.encode(), 'Λέω ΚΑΛΗΜΈΡΑ ΚΌΣΜΕ', 0),
        ('vistrel.rewrite: ? party => $1\n'.encode(), '🎉 party', 0),
        (b'vistrel.rewrite: Report* => First\nvistrel.rewrite: * => Second\nvistrel.ignore: *\n', 'Report 1', 1),
        (b'vistrel.rewrite: *password* =>\n', 'My password vault', 0),
        (b''.join(b'vistrel.ignore: rule%d\n' % i for i in range(70)) + b'vistrel.rewrite: * => late\n', 'rule65', 0),
        (b'vistrel.rewrite: ' + b'a' * 256 + b' => long\nvistrel.rewrite: * => ' + b'b' * 255 + b'\n', 'x', 0),
        (b'vistrel.rewrite: \x82\xa0* => \x82\xa2$1\n', 'x', 3)]:
    write('title_rules', rules(file, title, flags, 'RulesTableClass', HELPER))
