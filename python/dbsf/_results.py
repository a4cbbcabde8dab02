"""Results as a notebook wants them: a BeamResult reads like a dict (dict(r), pandas.DataFrame([r]))
and compares equal after pickling; Tables.beams runs many beams into columns or a DataFrame.
pandas is optional: only as_frame=True needs it (Debian: python3-pandas)."""

import collections.abc
import math
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from ._dbsf import BeamResult, RefusedError, Tables, _beam_keywords, _result_columns

# --- BeamResult ----------------------------------------------------------------------------------


def _same(a, b):
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        return isinstance(a, np.ndarray) and isinstance(b, np.ndarray) and np.array_equal(a, b)
    return type(a) is type(b) and a == b


def _equal(self, other):
    if not isinstance(other, BeamResult):
        return NotImplemented
    mine, theirs = self.to_dict(), other.to_dict()
    return mine.keys() == theirs.keys() and all(_same(mine[k], theirs[k]) for k in mine)


def _number(value, digits):
    return "None" if value is None else format(value, "." + str(digits) + "g")


def _repr(self):
    field = ("circle %s cm" % _number(self.field_diameter_cm, 6) if self.field_shape == "circle"
             else "%s x %s cm" % (_number(self.field_width_cm, 6), _number(self.field_height_cm, 6)))
    parts = ["central_bsf=%r (%s)" % (self.central_bsf, self.central_bsf_text), "field " + field,
             "hvl1_mm_al=" + _number(self.hvl1_mm_al, 4), "mean_energy_kev=" + _number(self.mean_energy_kev, 4),
             "skin_air_muen_ratio=" + _number(self.skin_air_muen_ratio, 4),
             "central_bsf_point_source=" + _number(self.central_bsf_point_source, 4),
             "bsf_method=%r" % self.bsf_method]
    if self.entrance_skin_dose_mgy is not None:
        parts.append("entrance_skin_dose_mgy=" + _number(self.entrance_skin_dose_mgy, 6))
    if not self.plausibility_checked:
        parts.append("plausibility_checked=False")
    return "<dbsf.BeamResult " + ", ".join(parts) + ">"


BeamResult.__eq__ = _equal
BeamResult.__hash__ = None
BeamResult.__repr__ = _repr
# The mapping view, under the keys of dbsf-cli --json.
BeamResult.keys = lambda self: self.to_dict().keys()
BeamResult.values = lambda self: self.to_dict().values()
BeamResult.items = lambda self: self.to_dict().items()
BeamResult.get = lambda self, key, default=None: self.to_dict().get(key, default)
BeamResult.__getitem__ = lambda self, key: self.to_dict()[key]
BeamResult.__iter__ = lambda self: iter(self.to_dict())
BeamResult.__len__ = lambda self: len(self.to_dict())
BeamResult.__contains__ = lambda self, key: key in self.to_dict()
collections.abc.Mapping.register(BeamResult)

# --- Tables.beams --------------------------------------------------------------------------------

_KEYWORDS = _beam_keywords
# The columns of each beam's results, as the module's table of results gives them.
RESULT_COLUMNS = tuple(name for name, _ in _result_columns())
_TEXT_COLUMNS = tuple(name for name, kind in _result_columns() if kind == "text")
_FLAG_COLUMNS = tuple(name for name, kind in _result_columns() if kind == "flag")


def pandas():
    """pandas, or an ImportError that says how to get it."""
    try:
        import pandas as pd
    except ImportError as error:
        raise ImportError("as_frame=True needs pandas (Debian: apt install python3-pandas)") from error
    return pd


def _beams(self, *, errors="raise", as_frame=False, threads=None, **keywords):
    """Every result of many beams, as columns.

    Each keyword (those of beam()) is a number or an array; field is a side, an array of sides or a
    (width, height) pair of either. The arrays broadcast by NumPy's rules; a NaN means "not given" where
    it does for central_bsf(). Returns a dict of arrays of the broadcast shape: the inputs (field as
    field_width and field_height when given as a pair) and the results (RESULT_COLUMNS); with
    as_frame=True a pandas DataFrame with one row per beam (in C order) instead. A refused beam raises
    dbsf.RefusedError naming its index (`index`, the first in C order); with errors="nan" its numbers
    are NaN, its texts empty, and the column "error" holds the refusal. The beams run on `threads`
    threads (None: one per core), each as beam() runs it.
    """
    unknown = sorted(set(keywords) - set(_KEYWORDS))
    if unknown:
        raise TypeError("beams() got unexpected keywords: " + ", ".join(unknown))
    if errors not in ("raise", "nan"):
        raise ValueError('errors must be "raise" or "nan"')
    inputs = {}
    for name, value in keywords.items():
        if value is None:
            continue
        if name == "field" and isinstance(value, tuple):
            if len(value) != 2:
                raise ValueError("field must be a side or a (width, height) pair")
            inputs["field_width"], inputs["field_height"] = (np.asarray(v, dtype=float) for v in value)
        else:
            inputs[name] = np.asarray(value, dtype=float)
    shape = np.broadcast_shapes(*(a.shape for a in inputs.values())) if inputs else ()
    flat = {name: np.broadcast_to(a, shape).ravel() for name, a in inputs.items()}
    count = int(np.prod(shape, dtype=np.int64))

    def keywords_of(n):
        beam = {name: float(a[n]) for name, a in flat.items() if name not in ("field_width", "field_height")}
        if "waveform" in beam and float(beam["waveform"]).is_integer():
            beam["waveform"] = int(beam["waveform"])
        if "field_width" in flat:
            beam["field"] = (float(flat["field_width"][n]), float(flat["field_height"][n]))
        return beam

    def run(n):
        try:
            return self.beam(**keywords_of(n)), ""
        except RefusedError as refused:
            if errors == "raise":
                return None, refused
            return None, str(refused)

    workers = threads if threads is not None else None
    if workers is not None and workers < 1:
        raise ValueError("threads must be at least 1 (None: one per core)")
    with ThreadPoolExecutor(max_workers=workers) as pool:
        outcomes = list(pool.map(run, range(count)))
    for n, (result, problem) in enumerate(outcomes):
        if result is None and errors == "raise":
            where = tuple(int(i) for i in np.unravel_index(n, shape)) if shape else ()
            error = RefusedError("beam %r: %s" % (where, problem))
            error.index = where
            raise error

    columns = {name: np.broadcast_to(a, shape).copy() for name, a in inputs.items()}
    for name in RESULT_COLUMNS:
        text = name in _TEXT_COLUMNS
        if name in _FLAG_COLUMNS:  # False for a refused beam, whose error says why
            column = np.array([r is not None and getattr(r, name) for r, _ in outcomes], dtype=bool)
        elif text:
            column = np.array([getattr(r, name) if r is not None else "" for r, _ in outcomes], dtype=object)
        else:
            column = np.array([_float(getattr(r, name)) if r is not None else math.nan for r, _ in outcomes],
                              dtype=float)
        columns[name] = column.reshape(shape)
    if errors == "nan":
        columns["error"] = np.array([problem for _, problem in outcomes], dtype=object).reshape(shape)
    if as_frame:
        return pandas().DataFrame({name: np.ravel(a) for name, a in columns.items()})
    return columns


def _float(value):
    return math.nan if value is None else float(value)


_beams.__name__ = "beams"
Tables.beams = _beams
