#!/usr/bin/env python3
"""Cases of check_doc_samples.py on small guides and example trees."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_doc_samples  # noqa: E402

SOURCE = """int main() {
  // [doc:open]
  void* m = dlopen("Orv_AI.dll", RTLD_NOW);
  if (!m) return 3;
  // [/doc:open]
  return 0;
}
"""

CMAKE = """cmake_minimum_required(VERSION 3.25)
project(x CXX)
find_package(Kugelsturm REQUIRED)
target_link_libraries(x PRIVATE Kugelsturm::orv)
"""


def guide(*blocks):
    return "# Guide\n\n" + "\n".join(f"```{language}\n{body}```\n" for language, body in blocks)


# (name, guide text, source text, expected number of errors)
CASES = [
    ("region copied with its own indentation", guide(("cpp", 'void* m = dlopen("Orv_AI.dll", RTLD_NOW);\nif (!m) return 3;\n')), SOURCE, 0),
    ("region copied with other indentation", guide(("cpp", '    void* m = dlopen("Orv_AI.dll", RTLD_NOW);\n    if (!m) return 3;\n')), SOURCE, 0),
    ("a changed token", guide(("cpp", 'void* m = dlopen("Orv_AI.dll", RTLD_LAZY);\nif (!m) return 3;\n')), SOURCE, 1),
    ("only part of a region", guide(("cpp", 'void* m = dlopen("Orv_AI.dll", RTLD_NOW);\n')), SOURCE, 1),
    ("code outside every region", guide(("cpp", "return 0;\n")), SOURCE, 1),
    ("no cpp block at all", guide(("sh", "ls\n")), SOURCE, 1),
    ("region never closed", guide(("cpp", "int x;\n")), "// [doc:a]\nint x;\n", 2),
    ("region closed under another name", guide(("cpp", "int x;\n")), "// [doc:a]\nint x;\n// [/doc:b]\n", 2),
    ("cmake lines of an example", guide(("cpp", 'void* m = dlopen("Orv_AI.dll", RTLD_NOW);\nif (!m) return 3;\n'),
                                        ("cmake", "find_package(Kugelsturm REQUIRED)\ntarget_link_libraries(x PRIVATE Kugelsturm::orv)\n")), SOURCE, 0),
    ("cmake lines of no example", guide(("cpp", 'void* m = dlopen("Orv_AI.dll", RTLD_NOW);\nif (!m) return 3;\n'),
                                        ("cmake", "find_package(Kugelsturm 2.0 REQUIRED)\n")), SOURCE, 1),
    ("block never closed", "```cpp\nint x;\n", "// [doc:a]\nint x;\n// [/doc:a]\n", 1),
]


class CheckDocSamples(unittest.TestCase):
    def test_cases(self):
        for name, guide_text, source_text, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                root = pathlib.Path(tmp)
                (root / "examples" / "one").mkdir(parents=True)
                (root / "examples" / "one" / "main.cpp").write_text(source_text)
                (root / "examples" / "one" / "CMakeLists.txt").write_text(CMAKE)
                (root / "guide.md").write_text(guide_text)
                errors = check_doc_samples.check(root / "guide.md", root / "examples")
                self.assertEqual(len(errors), expected, errors)


if __name__ == "__main__":
    unittest.main()
