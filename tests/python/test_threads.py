"""Array calls run on worker threads without the GIL: calls from several Python threads at once give
the numbers of calls one after another, and Ctrl-C stops a long call."""

import os
import subprocess
import sys
import threading

import numpy as np
import pytest

from conftest import interrupted_run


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
    out, status = interrupted_run(probe, 0.5)
    assert out == "interrupted\n"
    assert status == 0


@pytest.mark.parametrize(
    "threads, error, shown",
    [
        (0, ValueError, "not 0"),
        (-3, ValueError, "not -3"),
        (4097, ValueError, "not 4097"),
        (2**40, ValueError, "not 1099511627776"),
        (2.0, TypeError, "not float"),
        ("4", TypeError, "not str"),
        (True, TypeError, "not bool"),
    ],
    ids=["zero", "negative", "above-4096", "2**40", "float", "text", "bool"],
)
def test_threads_outside_1_to_4096_are_refused_with_the_range(tables, threads, error, shown):
    with pytest.raises(error) as raised:
        tables.central_bsf(kv=np.array([70.0, 80.0]), threads=threads)
    assert "threads must be an integer from 1 to 4096" in str(raised.value)
    assert shown in str(raised.value)


def test_threads_accepts_numpy_integers_and_more_threads_than_beams(tables):
    kv = np.array([60.0, 90.0, 120.0])
    expected = tables.central_bsf(kv=kv, threads=1).tolist()
    assert tables.central_bsf(kv=kv, threads=np.int64(2)).tolist() == expected
    assert tables.central_bsf(kv=kv, threads=4096).tolist() == expected


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer reserves more address space than the limit allows")
def test_more_threads_than_the_system_can_create_fall_back_to_fewer():
    # Under a limit on address space each thread's stack (8 MiB) is a reservation: 4096 threads
    # could not all be created, and those that were would leave no memory for the work. The call
    # must still give the one-thread result instead of aborting or running out of memory.
    probe = (
        "import resource, numpy, dbsf\n"
        "t = dbsf.Tables()\n"
        "kv = numpy.linspace(40, 140, 5000)\n"
        "one = t.central_bsf(kv=kv, threads=1)\n"
        "with open('/proc/self/statm') as f:\n"
        "    used = int(f.read().split()[0]) * resource.getpagesize()\n"
        "limit = used + (1 << 30)\n"
        "resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
        "many = t.central_bsf(kv=kv, threads=4096)\n"
        "print('same' if (many == one).all() else 'different', flush=True)\n"
    )
    # One malloc arena: otherwise each busy thread may reserve an arena of its own (64 MiB of
    # address space) and a worker's allocation, not the thread's creation, would meet the limit.
    child = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True,
                           env=dict(os.environ, MALLOC_ARENA_MAX="1"), timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout == "same\n"
