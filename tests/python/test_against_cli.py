"""The module's numbers are dbsf-cli's, bit for bit: every result of a table of beams compared with
the program's --json, --map and --batch output (17 significant digits read back exactly)."""

import csv
import io
import math

import numpy as np
import pytest

from conftest import SHARE, cli_arguments, cli_json, run_cli

# Beams across the settings: waveforms, field sizes, distances, filters typed with decimals that
# are not binary fractions (the filters enter as mm x 0.1 in both front ends).
BEAMS = {
    "defaults": {},
    "low kV small field": dict(kv=50, field=10),
    "decimals everywhere": dict(kv=63.5, angle=16, inherent_al=2.8, added_al=1.7, added_cu=0.15, field=20, fsd=65.3),
    "150 kV three-phase": dict(kv=150, waveform=2, field=40, fsd=100, fid=130, added_cu=0.3),
    "single-phase": dict(kv=90, waveform=3, angle=10, added_al=3, fsd=55),
    "no added Al, far": dict(kv=120.25, angle=7.5, inherent_al=3.1, added_al=0.0, added_cu=0.2, fsd=120, fid=150,
                             thickness=25),
    "40 kV near": dict(kv=40, added_al=0.5, field=10, fsd=45, fid=70, thickness=20),
    "single-phase 40 cm": dict(kv=100, waveform=3, angle=20, added_cu=0.1, field=40),
}


@pytest.fixture(scope="module")
def cli_results():
    return {name: cli_json(**beam) for name, beam in BEAMS.items()}


@pytest.mark.parametrize("name", BEAMS)
def test_beam_gives_every_result_of_the_program(tables, cli_results, name):
    r = tables.beam(**BEAMS[name])
    j = cli_results[name]
    assert r.central_bsf == j["central_bsf"]
    assert r.central_bsf_text == j["central_bsf_text"]
    assert r.top_grid_index == j["top_grid_index"]
    assert r.spectrum.tolist() == j["spectrum"]
    assert r.dose_weight.tolist() == j["dose_weight"]
    assert r.central_bsf_at_grid.tolist() == j["central_bsf_at_grid"]
    assert (r.hvl1_mm_al, r.hvl2_mm_al, r.mean_energy_kev) == (j["hvl1_mm_al"], j["hvl2_mm_al"], j["mean_energy_kev"])
    assert r.hvl1_mm_al is not None  # the shipped data hold the air coefficients
    assert r.energy_kev[[0, 1, 150, 300]].tolist() == [0.0, 0.5, 75.0, 150.0]


def test_central_bsf_over_arrays_gives_each_beams_program_value(tables, cli_results):
    # Every keyword an array over the table's beams, the missing settings filled with the defaults.
    defaults = dict(kv=75, angle=12, inherent_al=2.5, added_al=1.0, added_cu=0, waveform=1, field=30, fsd=80, fid=100,
                    thickness=20)
    columns = {key: np.array([BEAMS[n].get(key, d) for n in BEAMS], dtype=float) for key, d in defaults.items()}
    got = tables.central_bsf(**columns)
    assert got.tolist() == [cli_results[n]["central_bsf"] for n in BEAMS]
    # One thread or all: the same numbers.
    assert tables.central_bsf(**columns, threads=1).tolist() == got.tolist()


def test_central_bsf_of_one_beam_is_the_programs(tables, cli_results):
    for name, beam in BEAMS.items():
        assert tables.central_bsf(**beam) == cli_results[name]["central_bsf"], name


@pytest.mark.parametrize("beam", [dict(field=10), dict(kv=110, added_cu=0.2, field=40, fsd=70)], ids=["10 cm", "40 cm"])
def test_distribution_is_the_programs_map(tables, tmp_path, beam):
    path = tmp_path / "map.csv"
    run = run_cli(*cli_arguments(**beam), "--map", str(path), "--json")
    assert run.returncode == 0, run.stderr
    expected = [[float(v) for v in line.split(",")] for line in path.read_text().splitlines()]
    d = tables.distribution(**beam)
    assert d.rel_bsf_map.shape == (201, 201)
    assert d.rel_bsf_map.tolist() == expected
    assert d.central_bsf == tables.beam(**beam).central_bsf


def test_many_random_beams_agree_with_the_programs_batch(tables, tmp_path):
    # 120 beams drawn with a fixed seed, a few of them above 150 kV so that the program refuses
    # them; the batch prints each BSF with 17 significant digits and an error cell for a refusal.
    rng = np.random.default_rng(20261222)
    n = 120
    beams = {
        "kv": np.round(rng.uniform(30, 160, n), 2),
        "angle": np.round(rng.uniform(6, 22, n), 1),
        "added_al": np.round(rng.uniform(0, 6, n), 2),
        "added_cu": np.round(rng.choice([0, 0.1, 0.2, 0.35], n), 2),
        "waveform": rng.integers(1, 4, n).astype(float),
        "field": rng.choice([10, 20, 30, 40], n).astype(float),
        "fsd": np.round(rng.uniform(40, 120, n), 1),
    }
    beams["fid"] = beams["fsd"] + 30
    cases = tmp_path / "cases.csv"
    with cases.open("w", newline="") as f:
        w = csv.writer(f)
        w.writerow(list(beams))
        for i in range(n):
            w.writerow([repr(float(beams[k][i])) if k not in ("waveform", "field") else str(int(beams[k][i]))
                        for k in beams])
    run = run_cli("--batch", str(cases))
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    assert len(rows) == n
    expected = [float(r["central_bsf"]) if not r["error"] else math.nan for r in rows]
    refused = [i for i, r in enumerate(rows) if r["error"]]
    assert refused and all(beams["kv"][i] > 150 for i in refused)

    got = tables.central_bsf(**beams, errors="nan")
    np.testing.assert_array_equal(got, np.array(expected))
    assert np.isnan(got[refused]).all() and not np.isnan(np.delete(got, refused)).any()
