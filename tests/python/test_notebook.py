"""Results in a notebook: a BeamResult as a dict (the keys and numbers of dbsf-cli --json), pickled
and back equal, in a DataFrame one row per result; Tables.beams over arrays; dose reports as frames."""

import copy
import math
import os
import pickle
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor
import multiprocessing

import numpy as np
import pytest

import dbsf
from conftest import SHARE, cli_json

pd = pytest.importorskip("pandas")

BEAM = dict(kv=90, added_cu=0.1, field=(12.4, 17), fsd=100, air_kerma=2.5)


def test_to_dict_has_the_programs_json_keys_and_numbers(tables):
    r = tables.beam(**BEAM)
    d = r.to_dict()
    j = cli_json(**BEAM)
    scalars = [k for k, v in d.items() if not isinstance(v, np.ndarray)]
    assert len(scalars) >= 20
    for key in scalars:
        assert d[key] == j[key], key
    for key in ("spectrum", "dose_weight", "central_bsf_at_grid"):
        assert d[key].tolist() == j[key], key
    assert dict(r).keys() == d.keys() and r["central_bsf"] == r.central_bsf and "hvl1_mm_al" in r


def _beam_in_a_process(keywords):
    return dbsf.Tables(SHARE).beam(**keywords)


def test_a_result_pickles_and_comes_back_equal(tables):
    r = tables.beam(**BEAM)
    back = pickle.loads(pickle.dumps(r))
    assert type(back) is dbsf.BeamResult and back == r and not (back != r)
    assert back.spectrum.tolist() == r.spectrum.tolist() and back.entrance_skin_dose_mgy == r.entrance_skin_dose_mgy
    assert copy.deepcopy(r) == r
    assert tables.beam(**dict(BEAM, kv=91)) != r
    # The way multiprocessing hands results back: each process its own tables, the same numbers.
    with ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("fork")) as pool:
        assert list(pool.map(_beam_in_a_process, [BEAM, dict(BEAM, kv=60)])) == [r, tables.beam(**dict(BEAM, kv=60))]
    with pytest.raises(ValueError, match="has no"):
        pickle.loads(pickle.dumps(r).replace(b"central_bsf_text", b"central_bsf_txet"))


def test_the_repr_shows_the_main_numbers(tables):
    r = tables.beam(**BEAM)
    text = repr(r)
    assert text.startswith("<dbsf.BeamResult central_bsf=%r (%s)" % (r.central_bsf, r.central_bsf_text))
    for part in ("field 12.4 x 17 cm", "hvl1_mm_al=%.4g" % r.hvl1_mm_al, "bsf_method='point-source'",
                 "entrance_skin_dose_mgy=%.6g" % r.entrance_skin_dose_mgy):
        assert part in text, text


def test_results_make_one_row_each_in_a_data_frame(tables):
    results = [tables.beam(kv=kv, fsd=100) for kv in (60, 80, 100)]
    frame = pd.DataFrame(results)
    assert frame.shape == (3, len(results[0].keys()))
    assert frame["central_bsf"].tolist() == [r.central_bsf for r in results]
    assert frame["plausibility_checked"].tolist() == [False] * 3


def test_beams_takes_arrays_for_every_keyword_and_gives_columns(tables):
    kv = np.array([60.0, 80, 100, 120])
    cu = np.array([[0.0], [0.2]])
    got = tables.beams(kv=kv, added_cu=cu, field=(np.array([10.0, 20, 30, 40]), 15.0), fsd=[[90.0], [110.0]],
                       fid=200, air_kerma=1.5, waveform=2)
    assert got["central_bsf"].shape == (2, 4)
    assert got["kv"].shape == got["field_width"].shape == (2, 4)
    # Each element is the beam of its own keywords; the BSF also the array path's own.
    for i in range(2):
        for j in range(4):
            one = tables.beam(kv=kv[j], added_cu=cu[i, 0], field=((10.0, 20, 30, 40)[j], 15.0),
                              fsd=(90.0, 110.0)[i], fid=200, air_kerma=1.5, waveform=2)
            for name in ("central_bsf", "hvl1_mm_al", "entrance_skin_dose_mgy", "central_bsf_point_source"):
                assert got[name][i, j] == getattr(one, name), (name, i, j)
            assert got["bsf_method"][i, j] == one.bsf_method and got["plausibility_checked"][i, j]
    bsf = tables.central_bsf(kv=kv, added_cu=cu, field=(np.array([10.0, 20, 30, 40]), 15.0), fsd=[[90.0], [110.0]],
                             fid=200, waveform=2)
    assert got["central_bsf"].tolist() == bsf.tolist()


def test_beams_refusals_raise_with_the_index_or_fill_nan(tables):
    with pytest.raises(dbsf.RefusedError) as raised:
        tables.beams(kv=[80, 90, 200, 300])
    assert raised.value.index == (2,)
    assert "beam (2,)" in str(raised.value) and "above 150 kV" in str(raised.value)
    got = tables.beams(kv=[80, 200], errors="nan")
    assert got["central_bsf"][0] == tables.beam(kv=80).central_bsf and math.isnan(got["central_bsf"][1])
    assert got["error"][0] == "" and "above 150 kV" in got["error"][1]
    assert got["central_bsf_text"][1] == ""
    with pytest.raises(TypeError, match="kvp"):
        tables.beams(kvp=[80])


def test_beams_as_a_frame_gives_one_row_per_beam_in_c_order(tables):
    frame = tables.beams(kv=[70, 90, 110], added_al=[[1.0], [3.0]], as_frame=True)
    assert frame.shape[0] == 6
    assert frame["kv"].tolist() == [70, 90, 110] * 2 and frame["added_al"].tolist() == [1.0] * 3 + [3.0] * 3
    assert frame["central_bsf"].iloc[4] == tables.beam(kv=90, added_al=3.0).central_bsf
    assert {"hvl1_mm_al", "mean_energy_kev", "skin_air_muen_ratio", "bsf_method"} <= set(frame.columns)


def test_without_pandas_as_frame_says_how_to_get_it(tables, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="python3-pandas"):
        tables.beams(kv=[80], as_frame=True)
    assert tables.beams(kv=[80])["kv"].tolist() == [80]  # the columns need no pandas
