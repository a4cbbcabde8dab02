"""Every block of the README marked as an example (<!-- example --> before it) runs as printed: a
console block command by command (build/bin/ standing for this build's programs), its standard
output compared line by line with the lines shown, numbers included; a Python block as a doctest."""

import doctest
import os
import re
import subprocess

import pytest

SOURCE = os.environ["DBSF_SOURCE_DIR"]
BIN = os.path.join(os.environ["DBSF_BUILD_DIR"], "bin")
README = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
BLOCKS = re.findall(r"<!-- example -->\n```(console|pycon)\n(.*?)```", README, re.S)
NUMBER = re.compile(r"[-+]?\d+(?:\.\d+)?(?:e[-+]?\d+)?")


def commands(block):
    """(command, expected output lines) of a console block."""
    found = []
    for line in block.splitlines():
        if line.startswith("$ "):
            found.append((line[2:], []))
        else:
            assert found, "a console example begins with a command: " + line
            found[-1][1].append(line)
    return found


def test_the_readme_has_its_examples():
    kinds = [kind for kind, _ in BLOCKS]
    assert kinds.count("console") >= 3 and kinds.count("pycon") >= 1
    run = [c for kind, block in BLOCKS if kind == "console" for c, _ in commands(block)]
    for needed in ("dbsf-cli --kv", "dbsf-cli --batch", "dbsf-cli --rdsr"):
        assert any(needed in c for c in run), needed


@pytest.mark.parametrize("block", [b for k, b in BLOCKS if k == "console"],
                         ids=lambda b: b.splitlines()[0][2:40])
def test_each_console_example_prints_what_the_readme_shows(block):
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    for command, expected in commands(block):
        line = command.replace("build/bin/", BIN + "/")
        if "--rdsr" in line and not os.path.exists(os.path.join(BIN, "libdbsf_rdsr_reader.so")):
            pytest.skip("built without the dose-report reader")
        done = subprocess.run(["bash", "-o", "pipefail", "-c", line], cwd=SOURCE, capture_output=True, text=True,
                              env=env, timeout=120)
        assert done.returncode in (0, 1), command + "\n" + done.stderr
        got = done.stdout.splitlines()
        # The key numbers first, so that a changed number is named as such.
        assert [NUMBER.findall(x) for x in got] == [NUMBER.findall(x) for x in expected], command
        assert got == expected, command


@pytest.mark.parametrize("block", [b for k, b in BLOCKS if k == "pycon"], ids=lambda b: b.splitlines()[0][4:40])
def test_each_python_example_runs_as_a_doctest(block, monkeypatch):
    if "as_frame=True" in block:
        pytest.importorskip("pandas")
    monkeypatch.chdir(SOURCE)
    test = doctest.DocTestParser().get_doctest(block, {}, "README.md", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0 and runner.tries >= 3
