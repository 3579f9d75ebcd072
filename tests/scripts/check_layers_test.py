"""scripts/check-layers on small trees written for each case: a sound three-layer tree passes,
and each kind of wrong include or link fails with a line that names the file and the reason."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# low <- mid <- top, each one library; mid links low PUBLIC, so top reads low's headers too;
# side is a layer above them that nothing links.
SOUND_TREE = {
    "CMakeLists.txt": "set(SKIFF_FOLDERS\n  low mid top side\n)\n",
    "low/CMakeLists.txt": "skiff_library(low SOURCES Low.cpp)\n",
    "low/Low.h": "#pragma once\n",
    "low/Low.cpp": '#include "low/Low.h"\n#include "low/internal/Detail.h"\n',
    "low/internal/Detail.h": "#pragma once\n",
    "mid/CMakeLists.txt": "skiff_library(mid SOURCES Mid.cpp DEPS low)\n",
    "mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "mid/Mid.cpp": '#include "mid/Mid.h"\n',
    "top/CMakeLists.txt": "skiff_library(top SOURCES Top.cpp DEPS mid)\n"
                          "set_property(TARGET top PROPERTY SKIFF_NEVER_LINKS CURL::libcurl)\n",
    "top/Top.cpp": '#include "mid/Mid.h"\n#include "low/Low.h"\n',
    "side/CMakeLists.txt": "skiff_library(side SOURCES Side.cpp)\n",
    "side/Side.h": "#pragma once\n",
    "side/Side.cpp": '#include "side/Side.h"\n',
}

# (what is wrong, files replaced in the sound tree, the line the checker must print)
CASES = [
    ("an include up a layer", {"low/Low.cpp": '#include "low/Low.h"\n#include "mid/Mid.h"\n'},
     "low/Low.cpp:2: includes mid/Mid.h of mid, which low does not link"),
    ("an include of a target not linked", {"top/Top.cpp": '#include "mid/Mid.h"\n#include "side/Side.h"\n'},
     "top/Top.cpp:2: includes side/Side.h of side, which top does not link"),
    ("an include through a PRIVATE link", {"mid/CMakeLists.txt": "skiff_library(mid SOURCES Mid.cpp PRIVATE_DEPS low)\n"},
     "top/Top.cpp:2: includes low/Low.h of low, which top does not link"),
    ("another target's internal header", {"mid/Mid.cpp": '#include "mid/Mid.h"\n#include "low/internal/Detail.h"\n'},
     "mid/Mid.cpp:2: includes low/internal/Detail.h, internal to low"),
    ("a link up a layer", {"low/CMakeLists.txt": "skiff_library(low SOURCES Low.cpp DEPS side)\n"},
     "low/CMakeLists.txt: low links side, a higher layer (side comes after low)"),
    ("a link cycle", {"side/CMakeLists.txt": "skiff_library(side SOURCES Side.cpp DEPS side_b)\n",
                      "side/b/CMakeLists.txt": "skiff_library(side_b SOURCES SideB.cpp DEPS side)\n",
                      "side/b/SideB.cpp": ""},
     "link cycle: side -> side_b -> side"),
    ("two libraries in one folder",
     {"mid/CMakeLists.txt": "skiff_library(mid SOURCES Mid.cpp DEPS low)\nskiff_library(mid_extra SOURCES Extra.cpp)\n",
      "mid/Extra.cpp": ""},
     "mid/CMakeLists.txt: defines mid, mid_extra; one target a folder (give each its own folder)"),
    ("a header whose target cannot be told",
     {"apps/tool/CMakeLists.txt": "skiff_library(tool SOURCES Tool.cpp)\nskiff_library(tool_extra SOURCES Extra.cpp)\n",
      "apps/tool/Tool.cpp": "", "apps/tool/Extra.cpp": "", "apps/tool/Shared.h": "#pragma once\n"},
     "apps/tool/Shared.h: its folder has several targets (tool, tool_extra); list the header in one target's SOURCES"),
    ("a link the target must never have, two links down",
     {"top/CMakeLists.txt": "skiff_library(top SOURCES Top.cpp DEPS mid)\n"
                            "set_property(TARGET top PROPERTY SKIFF_NEVER_LINKS CURL::libcurl low)\n"},
     "top/CMakeLists.txt: top links low (top -> mid -> low), which it must never link"),
    ("a link the target must never have, through a PRIVATE link",
     {"mid/CMakeLists.txt": "skiff_library(mid SOURCES Mid.cpp PRIVATE_DEPS low)\n",
      "top/Top.cpp": '#include "mid/Mid.h"\n',
      "top/CMakeLists.txt": "skiff_library(top SOURCES Top.cpp DEPS mid)\n"
                            "set_property(TARGET top PROPERTY SKIFF_NEVER_LINKS low)\n"},
     "top/CMakeLists.txt: top links low (top -> mid -> low), which it must never link"),
    ("an alias", {"top/CMakeLists.txt": "skiff_library(top SOURCES Top.cpp DEPS mid)\nadd_library(t ALIAS top)\n"},
     "top/CMakeLists.txt: t is an alias of top; name the target itself"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_checker(root):
    result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


class CheckLayersTest(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, SOUND_TREE)
            code, lines = run_checker(root)
            self.assertEqual(code, 0, lines)

    def test_each_fault_fails_and_is_named(self):
        for what, changes, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**SOUND_TREE, **changes})
                code, lines = run_checker(root)
                self.assertEqual(code, 1, lines)
                self.assertIn(expected, lines)
                # Only the fault is reported: the summary and the one line.
                self.assertEqual(len(lines), 2, lines)


if __name__ == "__main__":
    unittest.main()
