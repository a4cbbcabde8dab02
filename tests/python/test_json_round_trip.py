"""dbsf-cli's JSON is valid JSON in UTF-8 whatever the names it carries: quotes, backslashes, control
bytes and non-ASCII in a data folder's or a dose report's path come back through Python's json
module as they were, and a byte that is not UTF-8 comes back as U+FFFD, never as invalid text."""

import json
import os
import shutil
import subprocess

import pytest

from conftest import CLI, SHARE

HOSTILE = 'quote " backslash \\ tab \t bell \x07 unit \x1f esc \x1b 線量 Ü'


def run_json(*args):
    run = subprocess.run([CLI, *args], capture_output=True)
    text = run.stdout.decode("utf-8")  # strict: invalid UTF-8 would raise here
    return run.returncode, json.loads(text), run.stderr


def hostile_data_folder(tmp_path):
    folder = tmp_path / HOSTILE
    folder.mkdir()
    for name in os.listdir(SHARE):
        if name.endswith(".dat"):
            os.symlink(os.path.join(SHARE, name), folder / name)
    return folder


def test_single_beam_json_carries_a_hostile_folder_name_unchanged(tmp_path):
    folder = hostile_data_folder(tmp_path)
    status, got, _ = run_json("--data", str(folder), "--json", "--kv", "80")
    assert status == 0
    assert got["data_directory"] == str(folder)
    assert got["inputs"]["kv"] == "80" and got["settings_with_units"]["tube_voltage_kv"] == 80
    assert got["field_half_side_cm"] == got["field_size_cm"] == 15
    # A refusal naming the folder: the reason on stderr, and no half-written JSON on stdout.
    (folder / "MuEn-Air.dat").unlink()
    status, got, _ = run_json("--data", str(folder), "--json")
    assert status == 0 and got["skin_dose_absent_because"].startswith("the data folder has no MuEn-Air.dat")


@pytest.mark.skipif("DBSF_RDSR_FIXTURE" not in os.environ, reason="built without the dose-report reader")
def test_dose_report_json_carries_hostile_and_non_utf8_file_names(tmp_path):
    folder = tmp_path / HOSTILE
    folder.mkdir()
    report = folder / (HOSTILE + ".dcm")
    subprocess.run([os.environ["DBSF_RDSR_FIXTURE"], "procedure", str(report), "2"], check=True)
    latin1 = os.fsencode(str(folder)) + b"/caf\xe9.dcm"  # a Latin-1 name, not UTF-8
    shutil.copyfile(report, latin1)
    not_a_report = folder / ("no report " + HOSTILE + ".dcm")
    not_a_report.write_bytes(b"\x00" * 200)
    run = subprocess.run([os.fsencode(CLI), b"--data", os.fsencode(SHARE), b"--rdsr", b"--json", b"--",
                          os.fsencode(str(report)), latin1, os.fsencode(str(not_a_report))], capture_output=True)
    assert run.returncode == 65, run.stderr  # the third is no dose report
    got = json.loads(run.stdout.decode("utf-8"))
    first, second, third = got["reports"]
    assert first["file"] == str(report)
    assert [e["file"] for e in first["events"]] == [str(report)] * 2
    assert second["file"] == str(folder) + "/caf\ufffd.dcm"
    assert second["events"][0]["central_bsf"] == first["events"][0]["central_bsf"]
    assert third["file"] == str(not_a_report) and third["error"]


def test_batch_json_lines_are_the_csv_rows_whatever_the_cells_hold(tmp_path):
    import csv
    import io
    cases = tmp_path / "cases.csv"
    bad = 'l.5 "quoted" \\ back\x01slash 線量'
    cases.write_bytes(("kv,added_al,field\n"
                       "80,1.5,20\n"
                       '90,"%s",12.4x17\n'
                       "75,1.0,\x1b[31m\n" % bad.replace('"', '""')).encode("utf-8") + b"60,caf\xe9,20\n")
    csv_run = subprocess.run([CLI, "--data", SHARE, "--batch", str(cases)], capture_output=True)
    json_run = subprocess.run([CLI, "--data", SHARE, "--batch", str(cases), "--json"], capture_output=True)
    assert csv_run.returncode == json_run.returncode == 1  # the last three rows are refused
    rows = list(csv.DictReader(io.StringIO(csv_run.stdout.decode("utf-8"))))
    objects = [json.loads(line) for line in json_run.stdout.decode("utf-8").splitlines()]
    assert len(rows) == len(objects) == 4
    for row, obj in zip(rows, objects):
        assert list(obj) == list(row)
        for name, cell in row.items():
            value = obj[name]
            if cell == "":
                assert value is None, name
            elif isinstance(value, bool):
                assert value == (cell == "yes"), name
            elif isinstance(value, (int, float)):
                assert value == float(cell), name
            else:
                assert value == cell, name
    assert objects[0]["central_bsf"] > 1 and objects[0]["error"] is None
    assert objects[1]["added_al"] == rows[1]["added_al"] and "quoted" in objects[1]["added_al"]
    assert all("\x1b" not in o["error"] and "\x01" not in o["error"] for o in objects[1:])
