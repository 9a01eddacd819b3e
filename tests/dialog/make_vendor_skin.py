#!/usr/bin/env python3
"""make_vendor_skin.py SKIN STRINGS OUT STAMP: a copy of the skin SKIN in OUT
whose layout includes the string table STRINGS (as strings.xml), the way a
vendor gives the engine its own texts."""
import os
import shutil
import sys

skin, strings, out, stamp = sys.argv[1:5]
shutil.rmtree(out, ignore_errors=True)
shutil.copytree(skin, out)
shutil.copyfile(strings, os.path.join(out, "strings.xml"))
layout = os.path.join(out, "Layout", "Layout.xml")
with open(layout, encoding="utf-8") as f:
    text = f.read()
anchor = '<Include source="font.xml" />'
assert anchor in text, "the layout includes font.xml"
with open(layout, "w", encoding="utf-8") as f:
    f.write(text.replace(anchor, anchor + '\n  <Include source="strings.xml" />', 1))
open(stamp, "w").close()
