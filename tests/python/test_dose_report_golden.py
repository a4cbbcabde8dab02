"""dbsf.read_dose_report and dbsf.skin_dose_map give, value for value and type for type, the results
recorded in golden/dose_reports.txt: the reports, frames, skin maps, the exceptions with their types
and texts, and the warnings, on a table of fixtures and settings. A value is recorded as repr shows
it, so 2 and 2.0, None and nan, a shared and a copied dict tell apart.

To record them again on purpose: DBSF_RECORD_GOLDEN=1 ctest -R golden, then review the diff."""

import hashlib
import math
import os
import subprocess
import warnings

import pytest

import dbsf

FIXTURE = os.environ["DBSF_RDSR_FIXTURE"]
GOLDEN = os.path.join(os.path.dirname(__file__), "golden", "dose_reports.txt")


def write(kind, path, *args):
    subprocess.run([FIXTURE, kind, str(path), *map(str, args)], check=True)
    return path


def shown(value, folder):
    """repr of a result with the scratch folder named <scratch>; dicts keep their order, and a dict
    met again (the settings every report of one call shares) is named as such."""
    seen = {}

    def walk(v):
        if isinstance(v, dict):
            if id(v) in seen:
                return "<same dict as %s>" % seen[id(v)]
            seen[id(v)] = len(seen)
            return "{" + ", ".join(repr(k) + ": " + walk(x) for k, x in v.items()) + "}"
        if isinstance(v, list):
            return "[" + ", ".join(walk(x) for x in v) + "]"
        if isinstance(v, tuple):
            return "(" + ", ".join(walk(x) for x in v) + ",)"
        if isinstance(v, float) and math.isnan(v):
            return "nan"
        return repr(v)

    return walk(value).replace(os.fspath(folder), "<scratch>")


def frames_shown(frames, folder):
    events, totals = frames
    return shown({"events": {"columns": list(events.columns), "dtypes": [str(t) for t in events.dtypes],
                             "rows": events.to_dict("records")},
                  "totals": {"columns": list(totals.columns), "dtypes": [str(t) for t in totals.dtypes],
                             "rows": totals.to_dict("records")}}, folder)


def files_shown(reports, folder):
    return shown([[r["file"]] + [e["file"] for e in r["events"]] for r in reports], folder)


def digest(array):
    """An array as its shape, dtype and the SHA-256 of its values' repr: the map itself is too large
    to record, and one changed value changes the digest."""
    return "%s %s sha256 %s" % (array.shape, array.dtype, hashlib.sha256(repr(array.tolist()).encode()).hexdigest())


def ten_digits(array):
    """The coordinates to 10 significant digits, as the map's CSV gives them."""
    import numpy as np
    return np.array([float("%.10g" % v) for v in array.ravel()], dtype=array.dtype).reshape(array.shape)


def map_shown(m, folder):
    summary = {k: v for k, v in m.summary.items() if k != "files"}  # files named in a folder of its own
    return shown({"summary": summary, "report_is_summary's": m.report["skin_map"] is m.summary,
                  "report": {k: v for k, v in m.report.items() if k != "skin_map"},
                  "dose_gy": digest(m.dose_gy), "column_cm": digest(ten_digits(m.column_cm)),
                  "y_cm": digest(ten_digits(m.y_cm)), "x_cm": digest(ten_digits(m.x_cm)),
                  "z_cm": digest(ten_digits(m.z_cm)), "first column_cm": ten_digits(m.column_cm[:3]).tolist(),
                  "first y_cm": ten_digits(m.y_cm[:3]).tolist(), "peak": m.dose_gy.max(), "repr": repr(m)},
                 folder)


def outcome(call, folder, show=shown):
    """What a call gives: its value or its exception (type and text), and the warnings it raised."""
    with warnings.catch_warnings(record=True) as raised:
        warnings.simplefilter("always")
        try:
            text = "value " + show(call(), folder)
        except Exception as e:
            text = "raises %s: %s" % (type(e).__name__, shown(str(e), folder))
    for w in raised:
        text += "\nwarns %s: %s" % (w.category.__name__, shown(str(w.message), folder))
    return text


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    root = tmp_path_factory.mktemp("golden")
    write("procedure", root / "procedure.dcm", 8)
    write("procedure", root / "short.dcm", 3)
    write("angled", root / "angled.dcm")
    write("image", root / "image.dcm")
    write("nested", root / "nested.dcm", 300)
    # Names that are not UTF-8, one for each way a byte sequence can break.
    with open(root / "procedure.dcm", "rb") as f:
        report = f.read()
    for name in (b"lat\xe4n", b"cut\xe4\xbc", b"cut\xe4\xbcx", b"sur\xed\xa0\x80", b"long\xc0\xaf", b"emoji\xf0\x9f",
                 b"ff\xff\xfe", b"ok\xc3\xa4"):
        with open(os.fsencode(root) + b"/" + name + b".dcm", "wb") as f:
            f.write(report)
    (root / "devices.txt").write_text("[device]\nmanufacturer = ACME Medical\nmodel = Angio One\ntarget_angle_deg = 11\n"
                                      "inherent_al_mm = 3\n\n[device]\nmanufacturer = Nobody\nmodel = Nothing\n"
                                      "target_angle_deg = 9\n")
    (root / "broken.txt").write_text("[device]\nmanufacturer = ACME Medical\nmodel = Angio One\ntarget_angle_deg = ten\n")
    return root


def cases(root):
    p, short, angled = root / "procedure.dcm", root / "short.dcm", root / "angled.dcm"
    names = sorted(n for n in os.listdir(os.fsencode(root)) if n.endswith(b".dcm") and not n.isascii())
    byte_paths = [os.fsencode(root) + b"/" + n for n in names]
    r = dbsf.read_dose_report
    m = dbsf.skin_dose_map
    return {
        "defaults": lambda t: r(p, tables=t),
        "str path": lambda t: r(str(short), tables=t),
        "list of two": lambda t: r([p, short], tables=t),
        "tuple of one": lambda t: r((short,), tables=t),
        "the same file twice": lambda t: r([short, short], tables=t),
        "fixed plane and tube": lambda t: r(short, tables=t, fsd=70, angle=10, inherent_al=3.0, waveform=2,
                                             table_transmission=0.8, default_field=(20, 15)),
        "table plane": lambda t: r(short, tables=t, skin_plane="table", support_offset=2.5),
        "table plane by its other name": lambda t: r(short, tables=t, skin_plane="table-plane", support_offset=-1),
        "fixed plane named": lambda t: r(short, tables=t, skin_plane="fixed", fsd=65.5),
        "field from DAP": lambda t: r(short, tables=t, field_source="dap", field_consistency=1.5),
        "field from collimation": lambda t: r(short, tables=t, field_source="collimation"),
        "square default field": lambda t: r(short, tables=t, default_field=25),
        "default field of one": lambda t: r(short, tables=t, default_field=(12.5,)),
        "design BSF, water": lambda t: r(short, tables=t, bsf_method="design", medium="water"),
        "tiny and huge numbers": lambda t: r(short, tables=t, angle=1e-2, inherent_al=0.0001, fsd=1e2),
        "numbers as text": lambda t: r(short, tables=t, angle="10 deg", inherent_al=" 3 ", fsd="70cm",
                                        table_transmission="0.9"),
        "device settings": lambda t: r([p, short], tables=t, device_settings=root / "devices.txt"),
        "names not UTF-8, as bytes": (lambda t: r(byte_paths, tables=t), files_shown),
        "names not UTF-8, as str": (lambda t: r([os.fsdecode(b) for b in byte_paths], tables=t), files_shown),
        "frames": (lambda t: r([p, short], tables=t, as_frame=True), frames_shown),
        "frame of one": (lambda t: r(short, tables=t, as_frame=True, fsd=80), frames_shown),
        "method on the tables": lambda t: t.read_dose_report(short, angle=11),
        # Refusals and errors.
        "no file": lambda t: r([], tables=t),
        "missing file": lambda t: r(root / "missing.dcm", tables=t),
        "an image": lambda t: r(root / "image.dcm", tables=t),
        "an image among reports": lambda t: r([short, root / "image.dcm", root / "missing.dcm"], tables=t),
        "nested": lambda t: r(root / "nested.dcm", tables=t),
        "NUL in the path": lambda t: r(str(p) + "\0x", tables=t),
        "NUL in a setting": lambda t: r(p, tables=t, skin_plane="ta\0ble"),
        "NUL in the device settings": lambda t: r(p, tables=t, device_settings="dev\0ices"),
        "skin plane unknown": lambda t: r(p, tables=t, skin_plane="sideways"),
        "skin plane with a control character": lambda t: r(p, tables=t, skin_plane="side\x1bways"),
        "transmission above 1": lambda t: r(p, tables=t, table_transmission=1.5),
        "transmission 0": lambda t: r(p, tables=t, table_transmission=0),
        "offset without the table plane": lambda t: r(p, tables=t, support_offset=2.0),
        "offset out of range": lambda t: r(p, tables=t, skin_plane="table", support_offset=-100.5),
        "fixed plane without an FSD": lambda t: r(p, tables=t, skin_plane="fixed"),
        "FSD with the table plane": lambda t: r(p, tables=t, skin_plane="table", fsd=70),
        "infinite angle": lambda t: r(p, tables=t, angle=float("inf")),
        "nan inherent filtration": lambda t: r(p, tables=t, inherent_al=float("nan")),
        "huge whole FSD": lambda t: r(p, tables=t, fsd=10 ** 400),
        "angle 90": lambda t: r(p, tables=t, angle=90),
        "angle 0.0": lambda t: r(p, tables=t, angle=0.0),
        "negative filtration": lambda t: r(p, tables=t, inherent_al=-0.5),
        "FSD 0": lambda t: r(p, tables=t, fsd=0),
        "angle as a bad text": lambda t: r(p, tables=t, angle="ten"),
        "angle as a bool": lambda t: r(p, tables=t, angle=True),
        "waveform 4": lambda t: r(p, tables=t, waveform=4),
        "waveform 2.0": lambda t: r(p, tables=t, waveform=2.0),
        "waveform as text": lambda t: r(short, tables=t, waveform="3"),
        "default field too large": lambda t: r(p, tables=t, default_field=(50, 20)),
        "default field 0": lambda t: r(p, tables=t, default_field=0),
        "default field infinite": lambda t: r(p, tables=t, default_field=(float("inf"), 10)),
        "default field of three": lambda t: r(p, tables=t, default_field=(10, 10, 10)),
        "default field as text": lambda t: r(short, tables=t, default_field="20x10"),
        "field source unknown": lambda t: r(p, tables=t, field_source="guess"),
        "field consistency below 1": lambda t: r(p, tables=t, field_consistency=0.5),
        "BSF method unknown": lambda t: r(p, tables=t, bsf_method="exact"),
        "medium unknown": lambda t: r(p, tables=t, medium="bone"),
        "broken device settings": lambda t: r(p, tables=t, device_settings=root / "broken.txt"),
        "missing device settings": lambda t: r(p, tables=t, device_settings=root / "none.txt"),
        "unknown keyword": lambda t: r(p, tables=t, phantom="plane"),
        # Skin-dose maps.
        "map on the plane": (lambda t: m(angled, tables=t), map_shown),
        "map on the cylinder": (lambda t: m(angled, "cylinder", 10, tables=t), map_shown),
        "map of a patient": (lambda t: m(angled, "cylinder", 20, tables=t, patient_height_cm=160, patient_mass_kg=90.5,
                                         table_transmission=0.75), map_shown),
        "map of the procedure": (lambda t: m(short, grid_mm=25, tables=t), map_shown),
        "map with the tube settings": (lambda t: m(angled, grid_mm=20.0, tables=t, angle=10, fsd=70), map_shown),
        "map phantom unknown": lambda t: m(angled, phantom="sphere", tables=t),
        "map grid too fine": lambda t: m(angled, grid_mm=0.5, tables=t),
        "map patient too tall": lambda t: m(angled, "cylinder", tables=t, patient_height_cm=300),
        "map of two files": lambda t: m([angled, short], tables=t),
        "map of an image": lambda t: m(root / "image.dcm", tables=t),
        "map with a bad setting": lambda t: m(angled, tables=t, skin_plane="fixed"),
    }


def test_results_are_the_recorded_ones(tables, folder):
    lines = []
    for name, case in cases(folder).items():
        call, show = case if isinstance(case, tuple) else (case, shown)
        lines.append("== " + name + "\n" + outcome(lambda: call(tables), folder, show) + "\n")
    actual = "".join(lines)
    if os.environ.get("DBSF_RECORD_GOLDEN"):
        os.makedirs(os.path.dirname(GOLDEN), exist_ok=True)
        with open(GOLDEN, "w", encoding="utf-8") as f:
            f.write(actual)
    with open(GOLDEN, encoding="utf-8") as f:
        expected = f.read()
    if actual != expected:
        # The whole text beside the golden one's name, to diff.
        with open(os.path.join(os.environ.get("DBSF_BUILD_DIR", "."), "dose_reports.actual.txt"), "w",
                  encoding="utf-8") as f:
            f.write(actual)
    assert actual.split("\n== ") == expected.split("\n== ")
