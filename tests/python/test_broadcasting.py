"""central_bsf broadcasts its keywords by NumPy's rules: the result has the broadcast shape and each
element is the BSF of that element's beam, as a call on that one beam gives it."""

import numpy as np
import pytest

KV = np.array([55.0, 80.0, 125.5])


@pytest.mark.parametrize("keywords, shape", [
    (dict(kv=KV), (3,)),
    (dict(kv=KV, added_cu=[[0.0], [0.2]]), (2, 3)),
    (dict(kv=KV, fsd=np.array([50.0, 75.0]).reshape(2, 1, 1), field=[[10], [40]]), (2, 2, 3)),
    (dict(kv=[[70.0]], waveform=[1, 2, 3]), (1, 3)),
    (dict(kv=np.array([]), added_al=2.0), (0,)),
    (dict(kv=np.zeros((0, 2)) + 70, angle=[8.0, 14.0]), (0, 2)),
])
def test_result_has_the_broadcast_shape_and_each_beams_value(tables, keywords, shape):
    got = tables.central_bsf(**keywords)
    assert isinstance(got, np.ndarray) and got.dtype == np.float64 and got.shape == shape
    arrays = np.broadcast_arrays(*[np.asarray(v, dtype=float) for v in keywords.values()])
    for index in np.ndindex(shape):
        beam = {k: float(a[index]) for k, a in zip(keywords, arrays)}
        assert got[index] == tables.beam(**beam).central_bsf, (index, beam)


def test_numbers_give_a_float(tables):
    assert isinstance(tables.central_bsf(kv=80), float)
    assert isinstance(tables.central_bsf(kv=np.float64(80)), float)
    assert isinstance(tables.central_bsf(kv=np.array(80.0)), float)
    assert tables.central_bsf(kv=np.int64(80)) == tables.central_bsf(kv=80.0) == tables.beam(kv=80).central_bsf


def test_strided_and_integer_arrays_are_read_as_their_values(tables):
    grid = np.arange(40.0, 130.0, 5.0).reshape(3, 6)
    view = grid.T[::2]  # not contiguous: every other column of the grid
    expected = np.array([[tables.beam(kv=float(v)).central_bsf for v in row] for row in view])
    assert tables.central_bsf(kv=view).tolist() == expected.tolist()
    assert tables.central_bsf(kv=np.array([60, 90])).tolist() == tables.central_bsf(kv=[60.0, 90.0]).tolist()


def test_field_pairs_broadcast_as_two_keywords(tables):
    widths, heights = np.array([10.0, 20.0, 32.5]), np.array([[15.0], [25.0]])
    got = tables.central_bsf(kv=90, field=(widths, heights))
    assert got.shape == (2, 3)
    for i, j in np.ndindex(got.shape):
        assert got[i, j] == tables.beam(kv=90, field=(float(widths[j]), float(heights[i, 0]))).central_bsf
    assert tables.central_bsf(field=(12.4, 17)) == tables.beam(field=(12.4, 17)).central_bsf


def test_nan_leaves_an_optional_keyword_out_of_that_beam(tables):
    nan = float("nan")
    got = tables.central_bsf(kv=100, added_al=[2.0, nan, 2.0], hvl1=[nan, 3.5, nan], circle=[nan, nan, 12.0],
                             air_kerma=[nan, 1.0, nan])
    assert got.tolist() == [tables.beam(kv=100, added_al=2.0).central_bsf,
                            tables.beam(kv=100, hvl1=3.5).central_bsf,
                            tables.beam(kv=100, added_al=2.0, circle=12.0).central_bsf]
    # A field pair is left out only when both of its sides are NaN.
    assert tables.central_bsf(kv=100, field=(nan, nan)) == tables.beam(kv=100).central_bsf
