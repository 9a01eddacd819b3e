#!/usr/bin/env python3
"""Writes the installer's icon: a 32x32 and a 16x16 32-bit image of our own,
or, given square RGBA PNG files (as skin_tool renders them), an icon of
those images.

    make_icon.py OUT.ico [IMAGE.png ...]
"""
import struct
import sys
import zlib


def image(size):
    pixels = bytearray()
    for y in range(size):              # bottom-up rows
        for x in range(size):
            cx, cy = x - size / 2 + 0.5, y - size / 2 + 0.5
            r = (cx * cx + cy * cy) ** 0.5
            if r < size * 0.45:
                # a teal disc with a light sweep stripe
                stripe = abs(cx + cy) < size * 0.12
                b, g, rr = (240, 250, 250) if stripe else (170, 140, 20)
                pixels += bytes((b, g, rr, 255))
            else:
                pixels += bytes((0, 0, 0, 0))
    mask = bytes(((size + 31) // 32) * 4 * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + mask


def png_rows(path):
    """The rows of an 8-bit RGBA, non-interlaced PNG, top first, as bytes."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', f'{path} is not a PNG'
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert (depth, colour, interlace) == (8, 6, 0), f'{path}: RGBA 8-bit, not interlaced'
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    assert width == height, f'{path} is not square'
    return width, rows


def image_of_png(path):
    size, rows = png_rows(path)
    pixels = bytearray()
    for row in reversed(rows):         # bottom-up rows, BGRA
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return size, header + bytes(pixels) + mask


def main(out, pngs):
    if pngs:
        sizes, images = zip(*(image_of_png(path) for path in pngs))
    else:
        sizes, images = (32, 16), [image(32), image(16)]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, img in zip(sizes, images):
        data += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, 'wb') as f:
        f.write(data + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2:])
