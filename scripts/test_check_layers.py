#!/usr/bin/env python3
"""Tests of check_layers.py on small trees of its own."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "check_layers.py"


class CheckLayersTest(unittest.TestCase):
    def run_on(self, files):
        """Writes `files` (path: text) into a fresh tree and runs the check on it."""
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for path, text in files.items():
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(text)
            (root / "host").mkdir(exist_ok=True)
            result = subprocess.run(
                [sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True, check=False
            )
            return result.returncode, result.stdout

    def test_downward_and_local_includes_pass(self):
        code, out = self.run_on(
            {
                "app/ui/theme.h": "#pragma once\n",
                "app/widgets/spinner.cpp": '#include "widgets/spinner.h"\n#include "ui/theme.h"\n'
                '#include "spinner.moc"\n',
                "app/widgets/spinner.h": "#pragma once\n",
                "app/main.h": "#pragma once\n",
                "app/main.cpp": '#include "main.h"\n#include "widgets/spinner.h"\n',
                "host/window.cpp": '#include "window.h"\n#include "ui/theme.h"\n',
                "host/window.h": "#pragma once\n",
            }
        )
        self.assertEqual((code, out), (0, ""))

    def test_upward_include_is_named(self):
        code, out = self.run_on(
            {
                "app/utils/with_timeout.h": '#pragma once\n\n#include "studio/app/clock.h"\n',
                "app/studio/app/clock.h": "#pragma once\n",
            }
        )
        self.assertEqual(code, 1)
        self.assertIn(
            "app/utils/with_timeout.h:3: utils (layer 2) includes studio/app/clock.h "
            "from studio (layer 5), a layer above",
            out,
        )

    def test_include_between_folders_of_one_layer_fails(self):
        code, out = self.run_on(
            {
                "app/widgets/nav.cpp": '#include "studio/config.h"\n',
                "app/studio/config.h": "#pragma once\n",
            }
        )
        self.assertEqual(code, 1)
        self.assertIn("app/widgets/nav.cpp:1: widgets includes studio/config.h from studio", out)

    def test_folders_and_includes_outside_the_layers_fail(self):
        code, out = self.run_on(
            {
                "app/extras/thing.cpp": "\n",
                "app/ui/theme.cpp": '#include "nowhere.h"\n',
            }
        )
        self.assertEqual(code, 1)
        self.assertIn("app/extras/thing.cpp: the folder extras/ has no layer", out)
        self.assertIn("app/ui/theme.cpp:1: includes nowhere.h, which is in no layer", out)


if __name__ == "__main__":
    unittest.main()
