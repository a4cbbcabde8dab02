"""dbsf.read_dose_report gives what dbsf-cli --rdsr --json gives, event by event and in the totals;
each computed event's BSF is the module's own for that event's beam, and its skin dose the hand
formula K x BSF x (mu_en/rho) skin/air."""

import json
import math
import os
import subprocess

import pytest

import dbsf
from conftest import SHARE, interrupted_run, run_cli

FIXTURE = os.environ["DBSF_RDSR_FIXTURE"]


def write(kind, path, *args):
    subprocess.run([FIXTURE, kind, str(path), *map(str, args)], check=True)
    return path


@pytest.fixture(scope="module")
def procedure(tmp_path_factory):
    # Eight events on planes A and B, wedge and flat copper filters; the second with a KVP of 0.
    return write("procedure", tmp_path_factory.mktemp("rdsr") / "procedure.dcm", 8)


def cli_report(path, *options):
    run = run_cli("--rdsr", "--json", *options, "--", str(path))
    assert run.returncode in (0, 1), run.stderr
    whole = json.loads(run.stdout)
    report = whole["reports"][0]
    report["settings"] = whole["settings"]
    return report


SETTINGS = {
    "defaults": ({}, []),
    "fixed skin plane and tube": (
        dict(fsd=70, angle=10, inherent_al=3.0, waveform=2, table_transmission=0.8, default_field=(20, 15)),
        ["--fsd", "70", "--angle", "10", "--inherent-al", "3.0", "--waveform", "2", "--table-transmission", "0.8",
         "--default-field", "20x15"]),
    "table plane": (dict(skin_plane="table", support_offset=2.5), ["--skin-plane", "table", "--support-offset", "2.5"]),
    "field from DAP": (dict(field_source="dap", field_consistency=1.5),
                       ["--field-source", "dap", "--field-consistency", "1.5"]),
}


@pytest.mark.parametrize("name", SETTINGS)
def test_the_report_is_the_programs(tables, procedure, name):
    keywords, options = SETTINGS[name]
    # repr, not ==: 2 and 2.0 are equal, but the program's JSON writes one of them.
    assert repr(dbsf.read_dose_report(procedure, tables=tables, **keywords)) == repr(cli_report(procedure, *options))


def test_each_event_is_the_beam_the_module_computes(tables, procedure):
    report = tables.read_dose_report(procedure)
    events = report["events"]
    assert len(events) == 8
    assert events[1]["error"] and events[1]["central_bsf"] is None
    computed = [e for e in events if not e["error"]]
    assert len(computed) == 7
    for e in computed:
        beam = tables.beam(kv=e["kvp"], angle=e["target_angle_deg"], inherent_al=e["inherent_al_mm"],
                           added_al=e["al_mm"], added_cu=e["cu_mm"], waveform=e["waveform"],
                           field=(e["field_width_cm"], e["field_height_cm"]), fsd=e["fsd_cm"],
                           fid=max(e["sid_cm"], e["fsd_cm"]), thickness=0)
        assert (beam.central_bsf, beam.hvl1_mm_al, beam.skin_air_muen_ratio) == (
            e["central_bsf"], e["hvl1_mm_al"], e["skin_air_muen_ratio"]), e["event_uid"]
        # Three factors multiplied in some order: equal within a few units in the last place.
        # The BSF of the default method, the point-source one, unless the event says it fell back.
        assert (e["bsf_method"], e["central_bsf_point_source"]) == (beam.bsf_method, beam.central_bsf_point_source)
        used = e["central_bsf_point_source"] if e["bsf_method"] == "point-source" else e["central_bsf"]
        hand = e["incident_air_kerma_gy"] * used * e["skin_air_muen_ratio"]
        assert e["entrance_skin_dose_gy"] == pytest.approx(hand, rel=1e-15)
    total = report["totals"]["report"]
    assert (total["events"], total["computed"]) == (8, 7)
    assert total["entrance_skin_dose_sum_gy"] == pytest.approx(math.fsum(e["entrance_skin_dose_gy"] for e in computed),
                                                               rel=1e-14)


@pytest.mark.parametrize("kind, args, cause", [
    ("image", (), "not a structured report"),
    # Deep enough to overflow the stack of DCMTK's recursive reading, which would end the interpreter.
    ("nested", (6000,), "nested more than 200 levels deep"),
], ids=["image", "nested-6000-levels"])
def test_a_file_that_is_no_dose_report_raises_with_the_programs_message(tables, tmp_path, kind, args, cause):
    image = write(kind, tmp_path / "image.dcm", *args)
    run = run_cli("--rdsr", "--", str(image))
    assert run.returncode == 65
    with pytest.raises(dbsf.DoseReportError) as raised:
        dbsf.read_dose_report(image, tables=tables)
    assert "dbsf-cli: " + str(raised.value) + "\n" == run.stderr
    assert cause in str(raised.value)
    with pytest.raises(dbsf.DoseReportError):
        dbsf.read_dose_report(tmp_path / "missing.dcm", tables=tables)


def test_a_nul_in_the_path_is_refused_not_cut_short(tables, procedure):
    # procedure.dcm + NUL + "x" would otherwise read procedure.dcm.
    with pytest.raises(ValueError) as raised:
        dbsf.read_dose_report(str(procedure) + "\0x", tables=tables)
    assert "\\x00x\": a file name or setting cannot hold a NUL" in str(raised.value)


@pytest.mark.parametrize("keywords, options", [
    (dict(skin_plane="sideways"), ["--skin-plane", "sideways"]),
    (dict(table_transmission=1.5), ["--table-transmission", "1.5"]),
    (dict(support_offset=2.0), ["--support-offset", "2.0"]),
    (dict(angle=float("inf")), ["--angle", "inf"]),
], ids=["skin plane", "transmission above 1", "offset without the table plane", "infinite angle"])
def test_settings_the_program_refuses_raise_value_error_with_its_message(tables, procedure, keywords, options):
    run = run_cli("--rdsr", *options, "--", str(procedure))
    assert run.returncode == 64
    with pytest.raises(ValueError) as raised:
        dbsf.read_dose_report(procedure, tables=tables, **keywords)
    assert run.stderr.startswith("dbsf-cli: " + str(raised.value) + "\n")


def test_a_broken_device_settings_file_raises_value_error_with_the_programs_message(tables, procedure, tmp_path):
    devices = tmp_path / "devices.txt"
    devices.write_text("[device]\nmanufacturer = ACME Medical\nmodel = Angio One\ntarget_angle_deg = ten\n")
    run = run_cli("--rdsr", "--device-settings", str(devices), "--", str(procedure))
    assert run.returncode == 64
    with pytest.raises(ValueError) as raised:
        dbsf.read_dose_report(procedure, tables=tables, device_settings=devices)
    assert "dbsf-cli: " + str(raised.value) + "\n" == run.stderr


def test_reports_as_frames_one_row_per_event_with_units_in_the_names(tables, procedure, tmp_path):
    pd = pytest.importorskip("pandas")
    other = write("procedure", tmp_path / "other.dcm", 3)
    reports = tables.read_dose_report([procedure, other])
    assert [r["file"] for r in reports] == [str(procedure), str(other)]
    events, totals = tables.read_dose_report([procedure, other], as_frame=True)
    assert len(events) == sum(len(r["events"]) for r in reports) == 11
    assert events["file"].tolist() == [str(procedure)] * 8 + [str(other)] * 3
    assert "kvp" not in events.columns
    flat = [e for r in reports for e in r["events"]]
    assert [None if math.isnan(v) else v for v in events["kvp_kv"]] == [e["kvp"] for e in flat]
    assert events["entrance_skin_dose_gy"].sum() == pytest.approx(
        sum(e["entrance_skin_dose_gy"] or 0 for e in flat), rel=1e-12)
    # Per file: a row per plane and one for the whole report.
    for report in reports:
        rows = totals[totals["file"] == report["file"]]
        assert rows["plane"].tolist() == [p["plane"] for p in report["totals"]["planes"]] + ["all"]
        whole = rows[rows["plane"] == "all"].iloc[0]
        assert whole["dose_rp_gy"] == report["totals"]["report"]["dose_rp_gy"]
        assert whole["events"] == len(report["events"])
    # One path alone gives the same frames as a list of one.
    alone = tables.read_dose_report(procedure, as_frame=True)
    assert alone[0].equals(events[events["file"] == str(procedure)])


def test_skin_dose_map_is_the_programs_files_and_summary(tables, tmp_path):
    import numpy as np
    path = write("angled", tmp_path / "angled.dcm")
    m = dbsf.skin_dose_map(path, phantom="cylinder", grid_mm=10, tables=tables)
    run = run_cli("--rdsr", "--json", "--skin-map", str(tmp_path / "cli"), "--phantom", "cylinder", "--grid-mm", "10",
                  "--", str(path))
    assert run.returncode == 0, run.stderr
    summary = json.loads(run.stdout)["reports"][0]["skin_map"]
    files = summary.pop("files")
    assert files == [str(tmp_path / "cli") + ext for ext in (".csv", ".png", ".npy")]
    assert {k: v for k, v in m.summary.items() if k != "files"} == summary
    assert m.dose_gy.tolist() == np.load(tmp_path / "cli.npy").tolist()
    assert m.dose_gy.shape == (len(m.y_cm), len(m.column_cm)) == m.x_cm.shape == m.z_cm.shape
    # Every step 10 mm along y; the peak where the summary says.
    assert np.allclose(np.diff(m.y_cm), 1.0)
    row, column = np.unravel_index(np.argmax(m.dose_gy), m.dose_gy.shape)
    assert m.dose_gy[row, column] == summary["peak_skin_dose_gy"]
    assert (m.x_cm[row, column], m.y_cm[row], m.z_cm[row, column]) == pytest.approx(
        (summary["peak_location"]["x_cm"], summary["peak_location"]["y_cm"], summary["peak_location"]["z_cm"]))
    # The LAO 90 event lands on the patient's right (x < 0), the PA ones on the back.
    assert summary["events_used"] == 3
    right = m.x_cm < -0.9 * m.x_cm.max()
    assert m.dose_gy[right].max() > 0
    with pytest.raises(ValueError, match="--phantom takes plane or cylinder"):
        dbsf.skin_dose_map(path, phantom="sphere", tables=tables)


def test_a_file_name_that_is_not_utf8_is_read(tables, procedure, tmp_path):
    # A Latin-1 name as the system lists it: bytes, or str with the undecodable byte escaped
    # (os.fsdecode); the report is the same, its name in the results valid UTF-8 with U+FFFD.
    name = os.fsencode(tmp_path) + b"/Hj\xe4rta.dcm"
    with open(procedure, "rb") as source, open(name, "wb") as copy:
        copy.write(source.read())
    expected = tables.read_dose_report(procedure)["events"]
    for path in (name, os.fsdecode(name)):
        report = tables.read_dose_report(path)
        assert report["file"].endswith("/Hj\ufffdrta.dcm")
        assert [e["central_bsf"] for e in report["events"]] == [e["central_bsf"] for e in expected]


def test_ctrl_c_stops_the_reading_of_large_reports(tmp_path):
    # One report of 100 000 events (206 MB), whose whole read takes some twenty seconds. The reader
    # walks the file once, then reads it again one content item at a time and asks between items:
    # the interrupt, sent 0.3 s into the call, must stop it there. The bytes the child has read
    # since the call began stay below one and a half files' worth, where a read that ignored the
    # signal until the end would read two.
    report = write("many", tmp_path / "large.dcm", 100000)
    probe = (
        "import os, dbsf\n"
        "def bytes_read():\n"
        "    with open('/proc/self/io') as io:\n"
        "        return next(int(line.split()[1]) for line in io if line.startswith('rchar'))\n"
        "t = dbsf.Tables()\n"
        "before = bytes_read()\n"
        "print('started', flush=True)\n"
        "try:\n"
        f"    dbsf.read_dose_report({str(report)!r}, tables=t)\n"
        "    print('finished', flush=True)\n"
        "except KeyboardInterrupt:\n"
        f"    print('interrupted', (bytes_read() - before) / os.path.getsize({str(report)!r}), flush=True)\n"
    )
    out, status = interrupted_run(probe, 0.3)
    word, files_read = out.split()
    assert word == "interrupted"
    assert float(files_read) < 1.5
    assert status == 0
