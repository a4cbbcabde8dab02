"""Errors carry dbsf-cli's messages: refusals (exit 1) as dbsf.RefusedError, data-file problems
(exit 2) as dbsf.DataError; a refused element of an array call raises naming its index, or gives
NaN where errors="nan" asks for it; faults of the call itself are ValueError or TypeError."""

import math
import shutil

import numpy as np
import pytest

import dbsf
from conftest import SHARE, cli_error, cli_json, run_cli

REFUSED = {
    "above 150 kV": dict(kv=200),
    "no anode path": dict(angle=0),
    "thicker than FID - FSD": dict(thickness=30),
    "receptor at the skin": dict(fsd=100, fid=100),
    "no spectrum": dict(kv=0.5),
    "focus on the skin": dict(fsd=0),
    "negative aluminium": dict(added_al=-0.5),
    "negative filter": dict(added_cu=-50),
    "anode turned away": dict(angle=180),
    "field beyond 40 cm": dict(field=(30, 45)),
    "circle below 1 cm": dict(circle=0.5),
    "monoenergetic above 150 keV": dict(mono_kev=200),
    "negative air kerma": dict(air_kerma=-1),
    "air kerma whose dose overflows": dict(air_kerma=1.7e308),
    "HVL1 out of reach": dict(kv=60, hvl1=12),
    "HVL1 of a monoenergetic beam": dict(mono_kev=50, hvl1=3),
}


@pytest.mark.parametrize("name", REFUSED)
def test_refusal_raises_with_the_programs_message(tables, name):
    status, message = cli_error(**REFUSED[name])
    assert status == 1
    with pytest.raises(dbsf.RefusedError) as raised:
        tables.beam(**REFUSED[name])
    assert str(raised.value) == message
    assert raised.value.index is None
    with pytest.raises(dbsf.RefusedError) as raised:
        tables.central_bsf(**REFUSED[name])
    assert str(raised.value) == message
    assert np.isnan(tables.central_bsf(**REFUSED[name], errors="nan"))


def test_refused_beams_are_value_errors(tables):
    with pytest.raises(ValueError):
        tables.beam(kv=200)


def test_a_circle_has_no_distribution(tables, tmp_path):
    run = run_cli("--circle", "20", "--map", str(tmp_path / "map.csv"))
    assert run.returncode == 1
    with pytest.raises(dbsf.RefusedError) as raised:
        tables.distribution(circle=20)
    assert "dbsf-cli: " + str(raised.value) + "\n" == run.stderr


def test_without_air_coefficients_the_skin_dose_is_absent_and_hvl1_refused(tmp_path):
    folder = data_folder(tmp_path, remove("MuEn-Air.dat"))
    plain = dbsf.Tables(folder)
    assert not plain.has_air_coefficients
    r = plain.beam(air_kerma=2.0)
    j = cli_json(data=str(folder), air_kerma=2.0)
    assert (r.hvl1_mm_al, r.skin_air_muen_ratio, r.entrance_skin_dose_mgy) == (None, None, None)
    assert r.skin_dose_absent_because == j["skin_dose_absent_because"] and r.skin_dose_absent_because
    assert r.central_bsf == j["central_bsf"]
    status, message = cli_error(data=str(folder), hvl1=3.0)
    with pytest.raises(dbsf.RefusedError) as raised:
        plain.beam(hvl1=3.0)
    assert (status, str(raised.value)) == (1, message)


def data_folder(tmp_path, damage):
    folder = tmp_path / "data"
    shutil.copytree(SHARE, folder, ignore=shutil.ignore_patterns("validation", "*.md", "*-stats.dat"))
    damage(folder)
    return folder


def truncate(name, keep_lines):
    def damage(folder):
        path = folder / name
        path.write_text("".join(path.read_text().splitlines(keepends=True)[:keep_lines]))
    return damage


def remove(name):
    return lambda folder: (folder / name).unlink()


def spoil_air_value(folder):
    path = folder / "MuEn-Air.dat"
    lines = path.read_text().splitlines(keepends=True)
    lines[10] = lines[10].replace(",", ", x", 1) if "," in lines[10] else lines[10].replace(" ", " x", 1)
    path.write_text("".join(lines))


BROKEN = {
    "no differential-BSF table": remove("dBSF-SkinDose-SoftPhantom.dat"),
    "short coefficient table": truncate("Att_coeff2020.dat", 120),
    "broken air coefficients": spoil_air_value,
}


@pytest.mark.parametrize("name", BROKEN)
def test_data_problem_raises_with_the_programs_message(tmp_path, name):
    folder = data_folder(tmp_path, BROKEN[name])
    status, message = cli_error(data=str(folder))
    assert status == 2
    with pytest.raises(dbsf.DataError) as raised:
        dbsf.Tables(folder)
    assert str(raised.value) == message
    assert message.startswith("data file problem: ")


def test_missing_folder_raises_data_error(tmp_path):
    status, message = cli_error(data=str(tmp_path / "nowhere"))
    with pytest.raises(dbsf.DataError) as raised:
        dbsf.Tables(str(tmp_path / "nowhere"))
    assert (status, str(raised.value)) == (2, message)


def test_refused_element_inside_an_array_is_named_by_its_index(tables):
    kv = np.array([[60.0, 70.0], [200.0, 80.0]])
    _, message = cli_error(kv=200.0)
    with pytest.raises(dbsf.RefusedError) as raised:
        tables.central_bsf(kv=kv)
    assert raised.value.index == (1, 0)
    assert str(raised.value) == "beam (1, 0): " + message


def test_the_first_refused_element_is_named_whatever_the_threads(tables):
    kv = np.full(3000, 70.0)
    kv[[1234, 1235, 2999]] = 200.0
    kv[2000] = 0.5
    for threads in (1, 3, None):
        with pytest.raises(dbsf.RefusedError) as raised:
            tables.central_bsf(kv=kv, threads=threads)
        assert raised.value.index == (1234,), threads


def test_errors_nan_gives_nan_only_at_the_refused_elements(tables):
    kv = np.array([[60.0, 0.5], [200.0, 80.0]])
    got = tables.central_bsf(kv=kv, errors="nan")
    assert np.isnan(got).tolist() == [[False, True], [True, False]]
    assert got[0, 0] == tables.beam(kv=60.0).central_bsf
    assert got[1, 1] == tables.beam(kv=80.0).central_bsf


# Values that the CLI would not read raise ValueError with its resolver's message, in an array
# naming the element, whatever errors= says; so do faults of the call itself.
@pytest.mark.parametrize("keywords, text", [
    (dict(waveform=4), 'waveform must be 1, 2 or 3, not "4"'),
    (dict(waveform=2.5), 'waveform must be 1, 2 or 3, not "2.5"'),
    (dict(kv=math.inf), "kv: inf is not a finite number"),
    (dict(kv=[70, math.nan], errors="nan"), "beam (1,): kv: nan is not a finite number"),
    (dict(field=(20, -math.inf)), "field: -inf is not a finite number"),
    (dict(field=(10, math.nan)), "field: (10, nan) has one side that is no number"),
    (dict(field=(math.nan, 10)), "field: (nan, 10) has one side that is no number"),
    (dict(field=(10, [20, math.nan]), errors="nan"), "beam (1,): field: (10, nan) has one side"),
    (dict(added_al=2, hvl1=3), "hvl1 and added_al are both given"),
    (dict(field=20, circle=10), "field and circle are both given"),
    (dict(waveform=[1, 2, 0]), 'beam (2,): waveform must be 1, 2 or 3, not "0"'),
    (dict(mono_kev=[50, math.inf], errors="nan"), "beam (1,): mono_kev: inf is not a finite number"),
    (dict(errors="ignore"), "errors must be"),
    (dict(kv=[1, 2, 3], fsd=[1, 2]), "do not broadcast"),
    (dict(field=(10, 20, 30)), "(width, height)"),
    (dict(threads=0, kv=[50, 60]), "threads must be an integer from 1 to 4096"),
])
def test_faults_of_the_call_raise_value_error(tables, keywords, text):
    with pytest.raises(ValueError) as raised:
        tables.central_bsf(**keywords)
    assert not isinstance(raised.value, dbsf.RefusedError)
    assert text in str(raised.value)


def test_the_resolvers_messages_are_the_programs(tables):
    run = run_cli("--waveform", "4")
    with pytest.raises(ValueError) as raised:
        tables.beam(waveform=4)
    assert str(raised.value) in run.stderr


@pytest.mark.parametrize("value", ["seventy", "80", 80 + 1j, np.array([70, 80 + 0.5j]), ["70", "80"]],
                         ids=["word", "number-as-text", "complex", "complex-array", "texts"])
def test_a_keyword_that_is_not_a_real_number_raises_type_error(tables, value):
    # As beam() does: neither the text "80" nor a complex number is silently taken as a number.
    with pytest.raises(TypeError) as raised:
        tables.central_bsf(kv=value)
    assert "kv must be a real number or an array of real numbers" in str(raised.value)
    with pytest.raises(TypeError):
        tables.beam(kv=value)


@pytest.mark.parametrize("keywords, checked", [
    (dict(fsd=100), False),              # the default FID 100 and thickness 20 would refuse it
    (dict(fsd=85, thickness=10), True),  # 100 - 85 >= 10
    (dict(fsd=100, fid=130), True),
])
def test_the_plausibility_check_runs_only_when_fid_or_thickness_is_given(tables, keywords, checked):
    r = tables.beam(**keywords)
    assert r.plausibility_checked is checked
    assert cli_json(**keywords)["plausibility_checked"] is checked
    # In an array call a NaN means "not given", element by element.
    both = tables.central_bsf(fsd=[100, 100], fid=[math.nan, 100], errors="nan")
    assert both[0] == tables.beam(fsd=100).central_bsf and math.isnan(both[1])
