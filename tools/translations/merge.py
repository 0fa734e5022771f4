#!/usr/bin/env python3
"""Merges translations into resources/InterfaceTranslations.json.

Usage: tools/translations/merge.py FRAGMENT.json [...]
Each fragment is {"zh-Hant": {key: text}, "en-GB": {key: text}}. Entries are added or
replaced; nothing is removed. The file is locked while it is rewritten, so several people (or
helpers) can merge at the same time, and it is written sorted with one entry per line so that
changes read well in a diff.
"""
import fcntl
import json
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
target = os.path.join(root, "resources", "InterfaceTranslations.json")

with open(target + ".lock", "w") as lock:
    fcntl.flock(lock, fcntl.LOCK_EX)
    with open(target, encoding="utf-8") as f:
        catalog = json.load(f)
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            fragment = json.load(f)
        for code, table in fragment.items():
            catalog.setdefault(code, {}).update(table)
    tmp = target + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(catalog, f, ensure_ascii=False, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(tmp, target)
