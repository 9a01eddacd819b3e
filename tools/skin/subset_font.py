#!/usr/bin/env python3
"""Makes the skin's own font: the glyphs of WenQuanYi Micro Hei (Debian's
fonts-wqy-microhei) that the texts of the window can show, under a family
name of its own, so that a system without the skin's face still draws them.

    subset_font.py SOURCE_FONT OUT_FONT FAMILY TEXT_FILE...

The characters are printable ASCII plus every other printable character in
the text files (skin markup, the dialog's and the framework's sources, the
configuration script whose product name the window shows).
"""
import sys
import unicodedata

from fontTools import subset
from fontTools.ttLib import TTFont


def characters(paths):
    chars = set(range(0x20, 0x7F))
    for path in paths:
        with open(path, encoding='utf-8', errors='ignore') as f:
            for c in f.read():
                if ord(c) > 0x7F and not unicodedata.category(c).startswith(('C', 'Z')):
                    chars.add(ord(c))
    chars.add(0x3000)  # ideographic space
    return chars


def main():
    source, out, family = sys.argv[1:4]
    font = TTFont(source, fontNumber=0)
    options = subset.Options()
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.name_languages = [0x409]
    options.hinting = False
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=characters(sys.argv[4:]))
    subsetter.subset(font)
    names = font['name']
    postscript = family.replace(' ', '')
    for record in names.names:
        if record.nameID in (1, 4):
            record.string = family
        elif record.nameID == 3:
            record.string = postscript + '-Regular'
        elif record.nameID == 6:
            record.string = postscript
    font.save(out)


if __name__ == '__main__':
    main()
