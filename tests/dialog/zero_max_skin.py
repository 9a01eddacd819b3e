#!/usr/bin/env python3
"""Gives the install progress bar of the skin in FOLDER the range -100 to 0:
a maximum of 0 that the bar's own drawing keeps (it widens only an empty
range).
zero_max_skin.py FOLDER"""
import os
import re
import sys

path = os.path.join(sys.argv[1], "Layout", "Layout.xml")
with open(path, encoding="utf-8") as f:
    markup = f.read()
element = re.search(r'<Progress name="ProgressInstall"[^>]*>', markup)
if not element or ' min="' not in element.group(0) or ' max="' not in element.group(0):
    sys.exit(f"{path}: no ProgressInstall with a range")
changed = re.sub(r' max="-?\d+"', ' max="0"', re.sub(r' min="-?\d+"', ' min="-100"', element.group(0)))
with open(path, "w", encoding="utf-8") as f:
    f.write(markup[:element.start()] + changed + markup[element.end():])
