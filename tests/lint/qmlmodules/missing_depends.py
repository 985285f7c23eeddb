#!/usr/bin/env python3
"""Copies the documents, qmldir and type files of a build's QML folder, takes one "depends"
line out of one module's qmldir and expects the lint to fail on the type that module's C++
types take from the module it no longer names.

Usage: missing_depends.py LINT QML_DIR ALLOWED_FILE URI..."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The expression editor's program property is a type of zel.automation, which no other
# dependency of app.components brings in.
MODULE = "app.components"
DEPENDENCY = "zel.automation"


def main(argv):
    lint, qml_dir, allowed, uris = argv[1], argv[2], argv[3], argv[4:]
    with tempfile.TemporaryDirectory() as copy:
        for folder, _, files in os.walk(qml_dir):
            target = os.path.join(copy, os.path.relpath(folder, qml_dir))
            os.makedirs(target, exist_ok=True)
            for name in files:
                if name == "qmldir" or name.endswith((".qml", ".qmltypes", ".js", ".mjs")):
                    shutil.copy(os.path.join(folder, name), target)
        qmldir = os.path.join(copy, *MODULE.split("."), "qmldir")
        with open(qmldir, encoding="utf-8") as f:
            lines = f.readlines()
        kept = [line for line in lines if line.split() != ["depends", DEPENDENCY]]
        if len(kept) == len(lines):
            print(f"{MODULE}'s qmldir has no line 'depends {DEPENDENCY}'")
            return 1
        with open(qmldir, "w", encoding="utf-8") as f:
            f.writelines(kept)
        run = subprocess.run([sys.executable, lint, copy, allowed] + uris, capture_output=True,
                             text=True)
        if run.returncode != 1:
            print(run.stdout[-4000:], run.stderr[-2000:])
            print(f"the lint exited {run.returncode} without {MODULE}'s 'depends {DEPENDENCY}'")
            return 1
        failing = re.findall(r"^\S+: (?:unresolved type|missing base type): .*$", run.stdout, re.M)
        if not failing:
            print(run.stdout[-4000:], run.stderr[-2000:])
            print("the lint failed, but on no unresolved type")
            return 1
        print("\n".join(failing))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
