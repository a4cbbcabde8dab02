#!/usr/bin/env python3
"""central_bsf over many beams: one call on arrays against one scalar call per beam, in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_central_bsf.py [--beams 100000] [--threads N]

The same beams (fixed seed: tube voltage, angle, filters, waveform, rectangular field and distance varied)
go through both paths; the script checks that the two give the same numbers bit for bit, then
prints the time of each, beams per second and the ratio.
"""

import argparse
import os
import time

import numpy as np

import dbsf


def beams(n, seed=14):
    rng = np.random.default_rng(seed)
    fsd = np.round(rng.uniform(50, 110, n), 1)
    return {
        "kv": np.round(rng.uniform(40, 150, n), 1),
        "angle": np.round(rng.uniform(8, 20, n), 1),
        "added_al": np.round(rng.uniform(0, 5, n), 2),
        "added_cu": rng.choice([0.0, 0.1, 0.2, 0.3], n),
        "waveform": rng.integers(1, 4, n).astype(float),
        "field": (np.round(rng.uniform(5, 40, n), 1), np.round(rng.uniform(5, 40, n), 1)),
        "fsd": fsd,
        "fid": fsd + 30,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--beams", type=int, default=100_000)
    parser.add_argument("--threads", type=int, default=None, help="threads of the array call (default: all cores)")
    parser.add_argument("--data", default=None, help="data folder (default: the program's search)")
    args = parser.parse_args()

    tables = dbsf.Tables(args.data)
    b = beams(args.beams)
    widths, heights = b["field"]
    plain = {k: v for k, v in b.items() if k != "field"}
    rows = [dict(zip(plain, map(float, values)), field=(float(w), float(h)))
            for *values, w, h in zip(*plain.values(), widths, heights)]

    start = time.perf_counter()
    array_result = tables.central_bsf(**b, threads=args.threads)
    array_seconds = time.perf_counter() - start

    central_bsf = tables.central_bsf
    start = time.perf_counter()
    scalar_result = [central_bsf(**row) for row in rows]
    scalar_seconds = time.perf_counter() - start

    assert array_result.tolist() == scalar_result, "the array and the scalar calls disagree"
    n = args.beams
    print(f"{n} beams, {os.cpu_count()} cores, array call threads: {args.threads or 'all'}")
    print(f"  arrays, one call : {array_seconds:8.3f} s  {n / array_seconds:12.0f} beams/s")
    print(f"  scalar calls     : {scalar_seconds:8.3f} s  {n / scalar_seconds:12.0f} beams/s")
    print(f"  ratio (scalar / array time): {scalar_seconds / array_seconds:.2f}")


if __name__ == "__main__":
    main()
