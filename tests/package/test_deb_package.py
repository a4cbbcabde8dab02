"""The Debian package as a user gets it: made by cpack from this build, unpacked with dpkg-deb -x
into a scratch folder (never installed), its programs and Python module run from there on the data
inside it, with LD_LIBRARY_PATH unset, so that nothing of the build tree is borrowed."""

import glob
import gzip
import json
import os
import subprocess
import sys

import pytest

BUILD = os.environ["DBSF_BUILD_DIR"]
VERSION = os.environ["DBSF_VERSION"]


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("deb")
    made = subprocess.run([os.environ["DBSF_CPACK"], "-G", "DEB", "-B", str(out)], cwd=BUILD, capture_output=True,
                          text=True, timeout=240)
    assert made.returncode == 0, made.stdout + made.stderr
    deb = out / ("dbsf_%s_amd64.deb" % VERSION)
    assert deb.is_file(), os.listdir(out)
    root = out / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return deb, root


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "PYTHONPATH")}
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    env.update(extra)
    return env


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, env=clean_env(), timeout=120, **kw)


def test_the_package_holds_what_a_debian_program_installs(package):
    deb, root = package
    control = subprocess.run(["dpkg-deb", "-f", str(deb)], capture_output=True, text=True, check=True).stdout
    fields = dict(line.split(": ", 1) for line in control.splitlines() if ": " in line and not line.startswith(" "))
    assert fields["Package"] == "dbsf" and fields["Version"] == VERSION and fields["Architecture"] == "amd64"
    # dpkg-shlibdeps computed the libraries; the interpreter the module needs is named.
    for dependency in ("libc6", "libstdc++6", "libqt6widgets6", "python3-numpy"):
        assert dependency in fields["Depends"], fields["Depends"]
    usr = root / "usr"
    for path in ("bin/dbsf", "bin/dbsf-cli", "share/applications/dbsf.desktop", "share/icons/hicolor/scalable/apps/dbsf.svg",
                 "share/dbsf/dBSF-SkinDose-SoftPhantom.dat", "share/dbsf/Att_coeff2020.dat", "share/dbsf/MuEn-Air.dat",
                 "share/dbsf/dBSF-SkinDose-PointSource.dat", "share/bash-completion/completions/dbsf-cli",
                 "share/bash-completion/completions/dbsf", "share/doc/dbsf/copyright", "share/doc/dbsf/changelog.gz",
                 "lib/python3/dist-packages/dbsf/__init__.py"):
        assert (usr / path).exists(), path
    assert glob.glob(str(usr / "lib/python3/dist-packages/dbsf/_dbsf*.so"))
    for program in ("dbsf-cli", "dbsf"):
        page = gzip.open(usr / "share/man/man1" / (program + ".1.gz"), "rt").read()
        assert page.startswith('.\\" DO NOT MODIFY') and (".TH " + program.upper()) in page
        assert "\\-\\-help" in page
    assert "\\-\\-rdsr" in gzip.open(usr / "share/man/man1/dbsf-cli.1.gz", "rt").read()
    copyright = (usr / "share/doc/dbsf/copyright").read_text()
    assert copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    assert "License: Expat" in copyright and "Qt 6" in copyright and "DCMTK" in copyright
    assert " Permission is hereby granted, free of charge" in copyright


def test_its_programs_run_on_their_own_data_without_the_build(package):
    _, root = package
    cli = str(root / "usr/bin/dbsf-cli")
    version = run([cli, "--version"], cwd=str(root))
    assert version.returncode == 0, version.stderr
    lines = version.stdout.splitlines()
    assert lines[0] == "dbsf-cli " + VERSION
    assert lines[2] == "Data folder: " + str(root / "usr/share/dbsf")
    beam = ["--kv", "80", "--added-al", "1.5", "--field", "20", "--fsd", "100", "--json"]
    got = run([cli] + beam, cwd=str(root))
    assert got.returncode == 0, got.stderr
    packaged = json.loads(got.stdout)
    assert packaged["data_directory"] == str(root / "usr/share/dbsf")
    built = json.loads(run([os.environ["DBSF_CLI"], "--data", os.environ["DBSF_SHARE_DIR"]] + beam).stdout)
    assert packaged["central_bsf"] == built["central_bsf"] and packaged["hvl1_mm_al"] == built["hvl1_mm_al"]
    window = run([str(root / "usr/bin/dbsf"), "--version"], cwd=str(root))
    assert window.returncode == 0 and window.stdout.startswith("dbsf " + VERSION + "\n"), window.stderr


@pytest.mark.skipif("DBSF_RDSR_FIXTURE" not in os.environ, reason="built without the dose-report reader")
def test_its_dose_report_reader_is_the_packaged_one(package, tmp_path):
    _, root = package
    reader = root / "usr/lib/dbsf/libdbsf_rdsr_reader.so"
    assert reader.is_file()
    missing = run(["ldd", str(reader)])
    assert "not found" not in missing.stdout, missing.stdout
    report = tmp_path / "procedure.dcm"
    subprocess.run([os.environ["DBSF_RDSR_FIXTURE"], "procedure", str(report), "3"], check=True)
    got = run([str(root / "usr/bin/dbsf-cli"), "--rdsr", "--json", str(report)], cwd=str(root))
    assert got.returncode in (0, 1), got.stderr
    events = json.loads(got.stdout)["reports"][0]["events"]
    assert len(events) == 3 and events[0]["central_bsf"] > 1


def test_its_python_module_imports_with_debians_python_and_reads_the_packaged_data(package, tmp_path):
    _, root = package
    probe = "import dbsf; t = dbsf.Tables(); print(dbsf.__version__); print(t.data_directory); print(t.beam().central_bsf)"
    env = clean_env(PYTHONPATH=str(root / "usr/lib/python3/dist-packages"))
    got = subprocess.run(["/usr/bin/python3", "-c", probe], capture_output=True, text=True, env=env, cwd=str(tmp_path),
                         timeout=120)
    assert got.returncode == 0, got.stderr
    version, data, bsf = got.stdout.splitlines()
    assert version == VERSION and data == str(root / "usr/share/dbsf")
    built = json.loads(run([os.environ["DBSF_CLI"], "--data", os.environ["DBSF_SHARE_DIR"], "--json"]).stdout)
    assert float(bsf) == built["central_bsf"]


@pytest.mark.skipif("DBSF_LINTIAN" not in os.environ, reason="lintian is not installed")
def test_lintian_reports_no_error(package):
    deb, _ = package
    checked = run([os.environ["DBSF_LINTIAN"], "--fail-on", "error", str(deb)])
    errors = [line for line in checked.stdout.splitlines() if line.startswith("E: ")]
    assert checked.returncode == 0 and not errors, checked.stdout + checked.stderr
