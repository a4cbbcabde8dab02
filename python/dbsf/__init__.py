"""Backscatter factors of diagnostic X-ray beams: dbsf's calculator for Python.

The numbers are those of dbsf-cli to the last bit: the same operations on the same data. Keywords
take the units of the program's options, as typed into the calculator's window (filters in mm)::

    import dbsf
    tables = dbsf.Tables()                     # the data, loaded once
    tables.beam(kv=80, field=(12.4, 17), air_kerma=2.5).entrance_skin_dose_mgy   # one beam, every result
    tables.central_bsf(kv=numpy.arange(50, 121, 10), added_cu=[[0], [0.1]])   # arrays broadcast

dbsf.read_dose_report(path, **settings) gives every irradiation event of an X-ray radiation dose
report its BSF and entrance skin dose, as dbsf-cli --rdsr does; dbsf.skin_dose_map(path, phantom, grid_mm)
gives the report's skin-dose map and its peak, as dbsf-cli --rdsr FILE --skin-map PREFIX does.

Errors: dbsf.DataError (a data file; dbsf-cli's exit 2), dbsf.RefusedError (the calculator
refuses a beam; exit 1) and dbsf.DoseReportError (not a readable dose report; exit 65), each with
the program's message.
"""

import os as _os

from . import _layout
from ._dbsf import BeamResult, DataError, DistributionResult, RefusedError, Tables
from ._dbsf import _set_program_path
from ._dose_reports import DoseReportError, SkinDoseMap, read_dose_report, skin_dose_map, _read_dose_report_method
from . import _results  # the notebook-friendly side of the results: mapping view, equality, Tables.beams

Tables.read_dose_report = _read_dose_report_method

_set_program_path(_os.path.normpath(_os.path.join(_os.path.dirname(_os.path.abspath(__file__)), _layout.PROGRAM)))

__version__ = _layout.VERSION

__all__ = ["Tables", "BeamResult", "DistributionResult", "DataError", "RefusedError", "DoseReportError",
           "read_dose_report", "skin_dose_map", "SkinDoseMap"]
