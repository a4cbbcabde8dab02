"""dbsf.read_dose_report and dbsf.skin_dose_map: what dbsf-cli's dose-report mode (--rdsr --json) gives, as Python
values, from the dose-report reader itself."""

import os

from ._dbsf import Tables


class DoseReportError(OSError):
    """The file is not a readable dose report (not DICOM, not a structured report, not an X-ray
    dose report, truncated); the message is the one dbsf-cli prints before it exits with status 65."""


_default_tables = None


def _option_text(value):
    """A setting as its messages show it: repr of a float, str of an int, a text as it is."""
    if isinstance(value, tuple):
        return "x".join(_option_text(v) for v in value)
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return repr(float(value)) if isinstance(value, float) else str(value)
    return os.fspath(value)


def _tables_for_reports(tables):
    """The tables given, else one loaded once by the program's data search; they must read reports."""
    global _default_tables
    if tables is None:
        if _default_tables is None:
            _default_tables = Tables()
        tables = _default_tables
    if not hasattr(tables, "_read_dose_reports"):
        raise NotImplementedError("this build of dbsf has no dose-report reader (it needs DCMTK)")
    return tables


def _given(settings):
    """The settings given, in their order: (keyword, value, value as shown)."""
    return [(name, value, _option_text(value)) for name, value in settings.items() if value is not None]


def _read(tables, paths, settings, skin_map=False):
    reports, _, error = tables._read_dose_reports(paths, _given(settings), skin_map)
    if error is not None:
        raise DoseReportError(error)
    return reports


# Event and total keys that name a quantity without its unit, and the column names a frame gives them.
FRAME_COLUMN_NAMES = {"kvp": "kvp_kv"}


def read_dose_report(path, *, tables=None, skin_plane=None, support_offset=None, fsd=None, angle=None,
                     inherent_al=None, waveform=None, table_transmission=None, default_field=None,
                     field_source=None, field_consistency=None, device_settings=None, bsf_method=None, medium=None,
                     as_frame=False):
    """The BSF and entrance skin dose of every irradiation event of an X-ray radiation dose report.

    path: one file, or a list of files (then a list of reports, in their order).
    as_frame=True (needs pandas): two pandas DataFrames instead, (events, totals) over every file:
    one row per event with the file as a column and units in every column name (kvp_kv, al_mm,
    dose_rp_gy, ...), and one row per acquisition plane and file with plane "all" for the whole
    report (events, computed, dose_rp_gy, dap_gy_m2, entrance_skin_dose_sum_gy, the report's own
    totals).

    Returns the report as dbsf-cli --rdsr --json gives it: a dict with "file", "device",
    "tolerated", "flags", "events" (a list of dicts, one per event, with the CLI's columns:
    kvp, al_mm, cu_mm, field_width_cm, field_height_cm, fsd_cm, skin_plane, hvl1_mm_al,
    central_bsf, skin_air_muen_ratio, dose_rp_gy, d_rp_cm, entrance_skin_dose_gy, ..., flags,
    error), "totals" ({"planes": [...], "report": {...}}), "notes" and "settings". An event that
    cannot be computed keeps its dict, with the reason in "error".

    The settings are the dose-report mode's options, in their units:
        skin_plane          "reference_point" (default), "table" or "fixed"
        support_offset      cm beyond the table plane (skin_plane="table")
        fsd                 a fixed focus-to-skin distance, cm (implies skin_plane="fixed")
        angle               target angle, degrees (default: the window's 12)
        inherent_al         inherent filtration, mm Al (default: the window's 2.5)
        waveform            1, 2 or 3 (default 1)
        table_transmission  factor for the table and pad, (0, 1], for every event (default: the
                            central ray's through the skin-dose map's table where the beam
                            direction is known, else 1)
        default_field       field at the skin, cm, for events that state none: a side or (w, h)
        field_source        "auto" (default: the collimated field where DAP / Dose (RP) agrees with
                            it, else the field from DAP / Dose (RP)), "collimation" or "dap"
        field_consistency   the factor by which the collimated field and DAP / Dose (RP) may differ
                            (default 2)
        device_settings     a device settings file (per-device angle, filtration, waveform, table,
                            the geometry the reports leave out, measured HVL1)
        bsf_method          "point-source" (default) or "design": the BSF of the entrance skin dose
                            (the design's where the point-source one is absent, flagged
                            bsf_method_fallback)
        medium              "skin-icrp" (default), "skin-icru46", "tissue-icru44" or "water": the
                            medium of the skin-air ratio and the entrance skin dose
    tables: the dbsf.Tables to compute with (default: one loaded by the program's data search).

    Raises DoseReportError for a file that is not a readable dose report, ValueError for settings
    the CLI would refuse (with its message). Ctrl-C raises KeyboardInterrupt: between files, between
    events, and within a file once DCMTK has loaded it (the load itself, about half of a large
    report's time, runs to its end first).
    """
    tables = _tables_for_reports(tables)
    settings = dict(skin_plane=skin_plane, support_offset=support_offset, fsd=fsd, angle=angle,
                    inherent_al=inherent_al, waveform=waveform, table_transmission=table_transmission,
                    default_field=default_field, field_source=field_source,
                    field_consistency=field_consistency, device_settings=device_settings, bsf_method=bsf_method,
                    medium=medium)
    many = not isinstance(path, (str, bytes, os.PathLike))
    # As bytes: a name that is not UTF-8 (bytes, or str with the bytes escaped) reaches the reader as the
    # system spells it.
    paths = [os.fsencode(p) for p in path] if many else [os.fsencode(path)]
    if not paths:
        raise ValueError("read_dose_report needs at least one file")
    reports = _read(tables, paths, settings)
    if as_frame:
        return _frames(reports)
    return reports if many else reports[0]


def _frames(reports):
    from ._results import pandas
    pd = pandas()
    rename = lambda row: {FRAME_COLUMN_NAMES.get(k, k): v for k, v in row.items()}
    events = [rename(event) for report in reports for event in report["events"]]
    totals = []
    for report in reports:
        for plane in report["totals"]["planes"]:
            totals.append(dict(file=report["file"], **rename(plane)))
        totals.append(dict(file=report["file"], plane="all", **rename(report["totals"]["report"])))
    return pd.DataFrame(events), pd.DataFrame(totals)


def _read_dose_report_method(self, path, **settings):
    return read_dose_report(path, tables=self, **settings)


_read_dose_report_method.__doc__ = "read_dose_report(path, **settings) on these tables; see dbsf.read_dose_report."
_read_dose_report_method.__name__ = "read_dose_report"


class SkinDoseMap:
    """The skin-dose map of one dose report (dbsf-cli --rdsr FILE --skin-map PREFIX).

    dose_gy:   NumPy array (rows along y, columns as column_cm) of the skin dose in Gy
    column_cm: the columns' coordinate: x on the plane, the arc length from the posterior midline
               towards the patient's left on the cylinder
    y_cm:      the rows' coordinate, towards the head
    x_cm, z_cm: arrays of dose_gy's shape: each skin point's x and z (patient coordinates)
    The coordinates are the map's own doubles (the CSV of dbsf-cli --skin-map rounds them to 10
    significant digits).
    summary:   the JSON's "skin_map" dict but its "files" (no file is written): phantom, grid_mm,
               peak_skin_dose_gy, peak_location {x_cm, y_cm, z_cm, region}, events_used, events_skipped,
               skipped, peak_contributions, central_ray_table_transmission, patient, table, defaults_used
    report:    the whole report as read_dose_report gives it
    """

    def __init__(self, dose_gy, column_cm, y_cm, x_cm, z_cm, summary, report):
        self.dose_gy, self.column_cm, self.y_cm, self.x_cm, self.z_cm = dose_gy, column_cm, y_cm, x_cm, z_cm
        self.summary, self.report = summary, report

    def __repr__(self):
        s = self.summary
        return (f"SkinDoseMap({s['phantom']}, {s['grid_mm']} mm, peak {s['peak_skin_dose_gy']:.4g} Gy "
                f"at {s['peak_location']['region'] if s['peak_location'] else None})")


def skin_dose_map(path, phantom="plane", grid_mm=5, *, tables=None, patient_height_cm=None, patient_mass_kg=None,
                  **settings):
    """The peak skin dose and the skin-dose map of one X-ray radiation dose report, as a SkinDoseMap.

    phantom: "plane" (the table-top sheet, 60 x 200 cm) or "cylinder" (an elliptic cylinder lying
    on the table, its size from patient_height_cm and patient_mass_kg, default 176 cm and 73 kg);
    grid_mm: the spacing of the skin points. The other settings are read_dose_report's.
    """
    tables = _tables_for_reports(tables)
    settings = dict(phantom=phantom, grid_mm=grid_mm, patient_height_cm=patient_height_cm,
                    patient_mass_kg=patient_mass_kg, **settings)
    report, = _read(tables, [os.fsencode(os.fspath(path))], settings, skin_map=True)
    dose, column_cm, y_cm, x_cm, z_cm = report.pop("_skin_map_arrays")
    return SkinDoseMap(dose, column_cm, y_cm, x_cm, z_cm, report["skin_map"], report)
