#!/usr/bin/env python3
"""scripts/check-layers on small trees of app modules: an import of a later module and an import
cycle each fail with the file and line, and a tree whose imports follow the module order passes."""
import os
import subprocess
import sys
import tempfile

script = sys.argv[1]
failures = []


def tree(files):
    root = tempfile.mkdtemp(prefix="checklayers-")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


def modules(*names):
    files = {"app/CMakeLists.txt": "set(app_modules\n" + "".join(f"    {n}\n" for n in names) + ")\n"}
    for n in names:
        files[f"app/{n}/CMakeLists.txt"] = f"zel_add_module(app_{n}\n    URI app.{n}\n)\n"
    return files


def case(name, files, code, expected):
    result = subprocess.run([sys.executable, script, tree(files)], capture_output=True, text=True)
    out = result.stdout + result.stderr
    if result.returncode != code:
        failures.append(f"{name}: exit {result.returncode}, expected {code}:\n{out}")
    for text in expected:
        if text not in out:
            failures.append(f"{name}: output lacks {text!r}:\n{out}")


ordered = modules("core", "components", "dialogs")
ordered.update({
    "app/components/Field.qml": "import QtQuick\nimport app.core\nimport app.components\nItem {}\n",
    "app/dialogs/Box.qml": "import QtQuick\nimport app.core\nimport app.components\nItem {\n"
                           "    property var later: ZelQml.singleton(\"app.dashboard\", \"X\")\n}\n",
})
case("imports in module order", ordered, 0, ["QML imports follow app_modules"])

upward = modules("core", "components", "dialogs")
upward.update({
    "app/components/Field.qml": "import QtQuick\n\nimport app.dialogs\nItem {}\n",
})
case("import of a later module", upward, 1,
     ["app/components/Field.qml:3: app.components may not import app.dialogs"])

# Both directions: the later one is also named as an upward import, and the cycle names both
# lines.
cycle = modules("core", "components", "dialogs")
cycle.update({
    "app/components/sub/Field.qml": "import QtQuick\nimport app.dialogs\nItem {}\n",
    "app/dialogs/Box.qml": "import QtQuick\nimport QtQuick.Controls\nimport app.components\nItem {}\n",
})
case("import cycle", cycle, 1,
     ["app QML modules import in a cycle",
      "app.components → app.dialogs (app/components/sub/Field.qml:2)",
      "app.dialogs → app.components (app/dialogs/Box.qml:3)"])

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
