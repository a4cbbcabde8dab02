"""The module's numbers are dbsf-cli's, bit for bit: every result of a table of beams compared with
the program's --json, --map and --batch output (17 significant digits read back exactly)."""

import csv
import io
import json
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
    "square off the four": dict(kv=85, field=25.5, fsd=70),
    "rectangle": dict(kv=81, field=(12.4, 17.0), fsd=65, air_kerma=2.5),
    "long thin rectangle": dict(kv=70, added_cu=0.1, field=(40, 3.2)),
    "circle": dict(kv=95, circle=10, fsd=90, fid=115),
    "monoenergetic": dict(mono_kev=49.35, field=20),
    "monoenergetic on a bin": dict(mono_kev=60, circle=20, air_kerma=1),
    "measured HVL1": dict(kv=100, hvl1=3.8, field=(20, 25), air_kerma=4.75),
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
    assert r.dose_weight_total == j["dose_weight_total"]
    assert (r.field_shape, r.field_width_cm, r.field_height_cm, r.field_diameter_cm) == (
        j["field_shape"], j["field_width_cm"], j["field_height_cm"], j["field_diameter_cm"])
    assert (r.hvl1_target_mm_al, r.added_al_mm_for_hvl1, r.mono_kev, r.air_kerma_mgy) == (
        j["hvl1_target_mm_al"], j["added_al_mm_for_hvl1"], j["mono_kev"], j["air_kerma_mgy"])
    assert (r.skin_air_muen_ratio, r.entrance_skin_dose_mgy, r.skin_dose_absent_because) == (
        j["skin_air_muen_ratio"], j["entrance_skin_dose_mgy"], j["skin_dose_absent_because"])
    assert r.skin_air_muen_ratio is not None
    assert (r.entrance_skin_dose_mgy is not None) == ("air_kerma" in BEAMS[name])
    assert (r.central_bsf_point_source, r.central_bsf_point_source_absent_because, r.bsf_method) == (
        j["central_bsf_point_source"], j["central_bsf_point_source_absent_because"], j["bsf_method"])
    assert (r.bsf_method_fallback, r.entrance_surface_air_kerma_mgy) == (
        j["bsf_method_fallback"], j["entrance_surface_air_kerma_mgy"])
    # The shipped data hold the point-source table, from FSD 40 cm up ("40 kV near" is at 45 cm), and
    # it is the default of the skin dose.
    assert r.central_bsf_point_source is not None
    assert (r.bsf_method, r.bsf_method_fallback) == ("point-source", None)


def test_bsf_method_keyword_is_the_programs_option(tables):
    beam = dict(kv=81, field=(12.4, 17.0), fsd=65, air_kerma=2.5)
    for method in ("design", "point-source"):
        r = tables.beam(**beam, bsf_method=method)
        j = cli_json(**beam, bsf_method=method)
        assert (r.bsf_method, r.entrance_skin_dose_mgy, r.entrance_surface_air_kerma_mgy) == (
            j["bsf_method"], j["entrance_skin_dose_mgy"], j["entrance_surface_air_kerma_mgy"])
        used = r.central_bsf if method == "design" else r.central_bsf_point_source
        assert r.entrance_surface_air_kerma_mgy == 2.5 * used
    # Below the table the design's BSF stands in, and the result says why.
    r = tables.beam(kv=81, fsd=15, fid=100, thickness=0, air_kerma=1)
    assert (r.bsf_method, r.entrance_surface_air_kerma_mgy) == ("design", r.central_bsf)
    assert "shortest of the point-source table" in r.bsf_method_fallback
    with pytest.raises(ValueError, match="bsf_method"):
        tables.beam(bsf_method="exact")


def test_central_bsf_over_arrays_gives_each_beams_program_value(tables, cli_results):
    # Every keyword an array over the table's beams, the missing settings filled with the defaults.
    defaults = dict(kv=75, angle=12, inherent_al=2.5, added_cu=0, waveform=1, fsd=80, fid=100, thickness=20)
    columns = {key: np.array([BEAMS[n].get(key, d) for n in BEAMS], dtype=float) for key, d in defaults.items()
               if key != "field"}
    # A NaN in an optional keyword means "not given" for that beam; a square is (side, side).
    nan = math.nan
    for key in ("circle", "mono_kev", "hvl1", "air_kerma"):
        columns[key] = np.array([BEAMS[n].get(key, nan) for n in BEAMS])
    columns["added_al"] = np.array([nan if "hvl1" in BEAMS[n] else BEAMS[n].get("added_al", 1.0) for n in BEAMS])
    fields = [BEAMS[n].get("field", nan if "circle" in BEAMS[n] else 30) for n in BEAMS]
    fields = [f if isinstance(f, tuple) else (f, f) for f in fields]
    columns["field"] = (np.array([f[0] for f in fields]), np.array([f[1] for f in fields]))
    got = tables.central_bsf(**columns)
    assert got.tolist() == [cli_results[n]["central_bsf"] for n in BEAMS]
    # One thread or all: the same numbers.
    assert tables.central_bsf(**columns, threads=1).tolist() == got.tolist()


def test_central_bsf_of_one_beam_is_the_programs(tables, cli_results):
    for name, beam in BEAMS.items():
        assert tables.central_bsf(**beam) == cli_results[name]["central_bsf"], name


@pytest.mark.parametrize("beam", [dict(field=10), dict(kv=110, added_cu=0.2, field=40, fsd=70),
                                  dict(kv=90, field=(30, 12.4)), dict(mono_kev=45, field=(7.5, 35))],
                         ids=["10 cm", "40 cm", "30 x 12.4 cm", "monoenergetic 7.5 x 35 cm"])
def test_distribution_is_the_programs_map(tables, tmp_path, beam):
    path = tmp_path / "map.csv"
    run = run_cli(*cli_arguments(**beam), "--map", str(path), "--json")
    assert run.returncode == 0, run.stderr
    expected = [[float(v) for v in line.split(",")] for line in path.read_text().splitlines()]
    d = tables.distribution(**beam)
    assert d.rel_bsf_map.shape == (201, 201)
    assert d.rel_bsf_map.tolist() == expected
    assert d.central_bsf == json.loads(run.stdout)["central_bsf"]
    field = beam["field"] if isinstance(beam["field"], tuple) else (beam["field"],) * 2
    assert (d.field_width_cm, d.field_height_cm) == field


def test_many_random_beams_agree_with_the_programs_batch(tables, tmp_path):
    # 150 beams drawn with a fixed seed: squares, rectangles and circles, some monoenergetic, some
    # with a measured HVL1 in place of the added filter, a few above 150 kV or with a field side
    # beyond 40 cm, which the program refuses. The batch prints each BSF with 17 significant digits
    # and an error cell for a refusal; an empty cell is a setting not given, as NaN is for the module.
    rng = np.random.default_rng(20261222)
    n = 150
    nan = math.nan
    kind = rng.choice(["square", "rectangle", "circle"], n)
    width = np.round(rng.uniform(2, 42, n), 1)
    height = np.where(kind == "rectangle", np.round(rng.uniform(2, 40, n), 1), width)
    hvl1 = np.where(rng.random(n) < 0.15, np.round(rng.uniform(2.5, 6, n), 2), nan)
    beams = {
        "kv": np.round(rng.uniform(45, 160, n), 2),
        "angle": np.round(rng.uniform(6, 22, n), 1),
        "added_al": np.where(np.isnan(hvl1), np.round(rng.uniform(0, 6, n), 2), nan),
        "hvl1": hvl1,
        "added_cu": np.round(rng.choice([0, 0.1, 0.2, 0.35], n), 2),
        "waveform": rng.integers(1, 4, n).astype(float),
        "fsd": np.round(rng.uniform(40, 120, n), 1),
        "circle": np.where(kind == "circle", width, nan),
        "mono_kev": np.where((rng.random(n) < 0.1) & np.isnan(hvl1), np.round(rng.uniform(10, 140, n), 2), nan),
        "air_kerma": np.where(rng.random(n) < 0.3, np.round(rng.uniform(0, 20, n), 3), nan),
    }
    beams["fid"] = beams["fsd"] + 30
    field_width = np.where(kind == "circle", nan, width)
    field_height = np.where(kind == "circle", nan, height)

    def cell(value):
        return "" if math.isnan(value) else repr(float(value))

    cases = tmp_path / "cases.csv"
    with cases.open("w", newline="") as f:
        w = csv.writer(f)
        w.writerow(list(beams) + ["field"])
        for i in range(n):
            field = "" if kind[i] == "circle" else cell(field_width[i]) + "x" + cell(field_height[i])
            w.writerow([str(int(beams[k][i])) if k == "waveform" else cell(beams[k][i]) for k in beams] + [field])
    run = run_cli("--batch", str(cases))
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    assert len(rows) == n
    expected = np.array([float(r["central_bsf"]) if not r["error"] else nan for r in rows])
    refused = [i for i, r in enumerate(rows) if r["error"]]
    assert refused and all(beams["kv"][i] > 150 or width[i] > 40 or height[i] > 40 or r["error"].find("hvl1") >= 0
                           for i, r in ((i, rows[i]) for i in refused)), [rows[i]["error"] for i in refused]
    assert len(refused) < n // 2

    got = tables.central_bsf(**beams, field=(field_width, field_height), errors="nan")
    np.testing.assert_array_equal(got, expected)
    assert np.isnan(got[refused]).all() and not np.isnan(np.delete(got, refused)).any()


def test_exact_distribution_is_the_programs_exact_map(tables, tmp_path):
    beam = dict(kv=90, field=(30, 12.4))
    path = tmp_path / "map.csv"
    run = run_cli(*cli_arguments(**beam), "--map", str(path), "--map-method", "exact")
    assert run.returncode == 0, run.stderr
    expected = [[float(v) for v in line.split(",")] for line in path.read_text().splitlines()]
    d = tables.distribution(**beam, map_method="exact")
    assert d.map_method == "exact"
    assert d.rel_bsf_map.tolist() == expected
    assert tables.distribution(**beam).map_method == "design"
    with pytest.raises(ValueError, match="map_method"):
        tables.distribution(**beam, map_method="Exact")


def test_medium_keyword_is_the_programs_option(tables):
    beam = dict(kv=70, field=20, fsd=90, air_kerma=2)
    for medium in ("skin-icrp", "skin-icru46", "tissue-icru44", "water"):
        r = tables.beam(**beam, medium=medium)
        j = cli_json(**beam, medium=medium)
        assert (r.medium, r.skin_air_muen_ratio, r.entrance_skin_dose_mgy) == (
            j["medium"], j["skin_air_muen_ratio"], j["entrance_skin_dose_mgy"])
    assert tables.beam(**beam).medium == "skin-icrp"
    with pytest.raises(ValueError, match="medium takes"):
        tables.beam(medium="bone")
