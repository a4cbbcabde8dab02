"""Array calls run on worker threads without the GIL: calls from several Python threads at once give
the numbers of calls one after another, and Ctrl-C stops a long call."""

import os
import signal
import subprocess
import sys
import threading

import numpy as np


def test_calls_from_several_python_threads_at_once_agree_with_calls_in_turn(tables):
    kvs = [np.linspace(40, 146, 40) + k for k in range(4)]
    expected = [tables.central_bsf(kv=kv, field=(25, 12.5), threads=2).tolist() for kv in kvs]
    expected_beams = [tables.beam(kv=float(kv[3])).central_bsf for kv in kvs]
    got, got_beams = [None] * 4, [None] * 4

    def run(k):
        got[k] = tables.central_bsf(kv=kvs[k], field=(25, 12.5), threads=2).tolist()
        got_beams[k] = tables.beam(kv=float(kvs[k][3])).central_bsf

    workers = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert got == expected and got_beams == expected_beams


def test_ctrl_c_stops_a_long_call():
    # A million beams take minutes; the interrupt must end the call with KeyboardInterrupt.
    probe = (
        "import sys, numpy, dbsf\n"
        "t = dbsf.Tables()\n"
        "print('started', flush=True)\n"
        "try:\n"
        "    t.central_bsf(kv=numpy.full(1_000_000, 90.0), waveform=3, threads=2)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    child = subprocess.Popen([sys.executable, "-c", probe], stdout=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        assert child.stdout.readline() == "started\n"
        threading.Event().wait(0.5)  # let the call begin
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
    assert out == "interrupted\n"
    assert child.returncode == 0
