#!/usr/bin/env python3
"""A batch file of random beams for timing dbsf-cli --batch (fixed seed, standard library only).

    bench/make_batch.py [ROWS] > cases.csv

Tube voltage 40-150 kV, target angle 8-20 degrees, added Al 0-5 mm and Cu 0-0.3 mm, all three
waveforms, rectangular fields 5-40 cm a side, FSD 50-110 cm with the receptor 30 cm behind.
"""

import random
import sys


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rng = random.Random(21)
    print("kv,angle,added_al,added_cu,waveform,field,fsd,fid")
    for _ in range(rows):
        fsd = round(rng.uniform(50, 110), 1)
        print(f"{rng.uniform(40, 150):.1f},{rng.uniform(8, 20):.1f},{rng.uniform(0, 5):.2f},"
              f"{rng.choice([0, 0.1, 0.2, 0.3])},{rng.randint(1, 3)},"
              f"{rng.uniform(5, 40):.1f}x{rng.uniform(5, 40):.1f},{fsd},{fsd + 30:.1f}")


if __name__ == "__main__":
    main()
