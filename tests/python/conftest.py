"""What the Python module's tests share: the built program, the shipped data, running the program."""

import json
import math
import os
import signal
import subprocess
import sys
import threading

import pytest

import dbsf

CLI = os.environ["DBSF_CLI"]
SHARE = os.environ["DBSF_SHARE_DIR"]


def option_text(value):
    """A keyword's value as typed on dbsf-cli's command line: repr reads back as the same double."""
    if isinstance(value, str):
        return value  # a name such as a BSF method, typed as it is
    if isinstance(value, float) and math.isinf(value):
        return "-1e999" if value < 0 else "1e999"  # the box rule reads "inf" as 0
    return repr(value)


def interrupted_run(probe, after_seconds):
    """Runs the Python code `probe` in a child, which prints "started" before its long call, sends it
    SIGINT `after_seconds` later and returns (its stdout after "started", its exit status)."""
    child = subprocess.Popen([sys.executable, "-c", probe], stdout=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "started\n"
        threading.Event().wait(after_seconds)  # let the call begin
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    return out, child.returncode


def cli_arguments(**keywords):
    """The command line for the module's keywords: the same names with dashes, the same units; a
    (width, height) field as WxH."""
    args = []
    for name, value in keywords.items():
        text = "x".join(map(option_text, value)) if isinstance(value, tuple) else option_text(value)
        args += ["--" + name.replace("_", "-"), text]
    return args


def run_cli(*args, data=SHARE, cwd=None):
    command = [CLI] + (["--data", data] if data else []) + list(args)
    return subprocess.run(command, capture_output=True, text=True, cwd=cwd)


def cli_json(data=SHARE, **keywords):
    run = run_cli(*cli_arguments(**keywords), "--json", data=data)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def cli_error(data=SHARE, **keywords):
    """dbsf-cli's status and its message without the program's name."""
    run = run_cli(*cli_arguments(**keywords), data=data)
    prefix = "dbsf-cli: "
    assert run.stderr.startswith(prefix) and run.stderr.endswith("\n"), run.stderr
    return run.returncode, run.stderr[len(prefix):-1]


@pytest.fixture(scope="session")
def tables():
    return dbsf.Tables(SHARE)
