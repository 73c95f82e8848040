#!/usr/bin/env python3
"""Writes the slicer target's seeds: RF items and a .bin stream of their telegrams, noise and
idle lines, in the target's input form (see slicer_fuzz.cpp)."""
import os
import random

A, S = '\xac', '\x86'
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'seeds')


def item(name, preamble, baud, coding, fields, extra=''):
    return (f'Name:{name}{A}Preamble:{preamble}{A}Baudrate:{baud}{A}Coding:{coding}{A}'
            f'Fields:{fields}{A}{extra}')


def bits_of_hex(h):
    return ''.join(format(int(d, 16), '04b') for d in h)


def chips(bits, coding, pwm=('100', '110')):
    out = ''
    for b in bits:
        if coding == 0:
            out += '10' if b == '1' else '01'
        elif coding == 1:
            out += '01' if b == '1' else '10'
        elif coding == 2:
            last_zero = out.endswith('0')
            if b == '0':
                out += '10' if out and last_zero else '01'
            else:
                out += '11' if not out or last_zero else '00'
        else:
            out += pwm[1] if b == '1' else pwm[0]
    return out


def samples(chip_text, bit_time):
    """Sample m (every 10 us) sees the chip under time 10 m."""
    n = len(chip_text) * bit_time // 10
    return [int(chip_text[m * 10 // bit_time]) for m in range(n)]


def stream(channels, rng, idle=120):
    """channels: {k: [(preamble hex, coding, baud, data bits), ...]} -> list of nibbles."""
    levels = {k: [] for k in range(4)}
    for k, frames in channels.items():
        for pre, coding, baud, data in frames:
            t = (333333 if coding == 3 else 500000) // baud
            levels[k] += [0] * idle
            levels[k] += samples(chips(bits_of_hex(pre) + data, coding), t)
            levels[k] += [rng.randrange(2) for _ in range(rng.randrange(12))]  # noise
        levels[k] += [0] * idle
    n = max(len(v) for v in levels.values())
    out = []
    for i in range(n):
        s = 0
        for k in range(4):
            lv = levels[k]
            if lv and lv[min(i, len(lv) - 1)]:
                s |= 1 << k
        out.append(s)
    return out


def write(name, flags, ids, items, nibbles):
    head = bytes([flags]) + ids.encode('latin-1') + b'\n'
    head += b''.join(f'{k}{text}\n'.encode('latin-1') for k, text in items)
    body = b''.join(bytes([0xF0 | (s ^ 0x0F), s]) for s in nibbles)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(head + b'\n' + body)


def main():
    rng = random.Random(27)
    os.makedirs(HERE, exist_ok=True)
    rand = lambda n: ''.join(rng.choice('01') for _ in range(n))

    a = item('A', 'AAh', '19200', '0', 'ID;16;0;1;;Y;;;' + S + 'P;8;-1.5;0.25;kPa;p;;;',
             'FieldsComp:C;P*2+ID;bar;Y;;' + A)
    write('manchester', 0x00, '', [(1, a)],
          stream({1: [('AA', 0, 19200, rand(24)) for _ in range(3)]}, rng))

    b = item('B', 'CCh', '9600', '2', 'V;12;0;1;;Y;;t1.txt;',
             'CKS:1' + A + 'Method:1' + A + 'Not:1' + A)
    c = item('C', '5h', '9600', '3', 'X;8;0;1;;Y;;;')
    d = item('D', 'AAh', '9600', '1', 'ID;8;0;1;;Y;;;' + S + 'Q;8;0;1;;N;12;;',
             'CKS:1' + A + 'Method:2' + A + 'Poly:07h' + A + 'Size:8' + A)
    write('mixed', 0x01 | 0x04 | (2 << 4), '', [(2, b), (2, c), (3, d), (3, a)],
          stream({2: [('CC', 2, 9600, rand(12)), ('5', 3, 9600, rand(8))],
                  3: [('AA', 1, 9600, rand(16)), ('AA', 0, 9600, rand(16) + '1')]}, rng))

    # The filter, the ID filter and one description on every channel; glitches in the frames.
    e = item('E', 'F0h', '19200', '0', 'ID;8;0;1;;Y;;;')
    nib = stream({k: [('F0', 0, 19200, '10100101')] * 2 for k in range(4)}, rng)
    for i in range(0, len(nib), 97):
        nib[i] ^= 1 << (i % 4)
    write('filtered', 0x02 | 0x08 | 0x01, 'A5 00', [(k, e) for k in range(4)], nib)


if __name__ == '__main__':
    main()
