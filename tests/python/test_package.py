"""The package as it is built and installed: importable from the build tree, installed by
`cmake --install` into the prefix's Python folder, and reading the data folder the program reads."""

import json
import os
import shutil
import subprocess
import sys

import dbsf
from conftest import CLI, SHARE, run_cli

DATA_FILES = ["dBSF-SkinDose-SoftPhantom.dat", "Att_coeff2020.dat", "MuEn-Air.dat"]


def program_data_directory(program=CLI, cwd=None):
    run = subprocess.run([program, "--json"], capture_output=True, text=True, cwd=cwd)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)["data_directory"]


def test_package_is_imported_from_the_build_tree():
    build = os.environ["DBSF_BUILD_DIR"]
    assert os.path.dirname(os.path.abspath(dbsf.__file__)) == os.path.join(build, "python", "dbsf")
    assert {"Tables", "DataError", "RefusedError"} <= set(dbsf.__all__)


def test_the_current_folder_with_both_tables_comes_first(tmp_path, monkeypatch):
    for name in DATA_FILES:
        shutil.copy(os.path.join(SHARE, name), tmp_path / name)
    monkeypatch.chdir(tmp_path)
    assert dbsf.Tables().data_directory == "." == program_data_directory(cwd=tmp_path)


def test_elsewhere_the_shipped_data_are_read_as_the_program_reads_them(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    tables = dbsf.Tables()
    assert tables.data_directory == program_data_directory(cwd=tmp_path) == SHARE
    assert tables.has_air_coefficients


def test_data_dir_takes_a_path(tmp_path):
    from pathlib import Path
    assert dbsf.Tables(Path(SHARE)).data_directory == SHARE


def test_installed_package_reads_the_installed_data(tmp_path):
    prefix = tmp_path / "prefix"
    plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}  # cmake itself is not sanitized
    install = subprocess.run(["cmake", "--install", os.environ["DBSF_BUILD_DIR"], "--prefix", str(prefix)],
                             capture_output=True, text=True, env=plain, timeout=60)
    assert install.returncode == 0, install.stderr
    package = prefix / os.environ["DBSF_PYTHON_INSTALL_DIR"]
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env = dict(os.environ, PYTHONPATH=str(package))
    probe = "import dbsf; t = dbsf.Tables(); print(dbsf.__file__); print(t.data_directory); print(t.beam().central_bsf)"
    run = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, cwd=elsewhere, env=env)
    assert run.returncode == 0, run.stderr
    module_file, data_directory, bsf = run.stdout.splitlines()
    assert module_file == str(package / "dbsf" / "__init__.py")
    assert data_directory == str(prefix / "share" / "dbsf")
    assert data_directory == program_data_directory(str(prefix / "bin" / "dbsf-cli"), cwd=elsewhere)
    assert float(bsf) == json.loads(run_cli("--json", data=data_directory).stdout)["central_bsf"]


def test_the_readme_example_runs():
    readme = open(os.path.join(os.environ["DBSF_SOURCE_DIR"], "README.md"), encoding="utf-8").read()
    section = readme.split("## The Python module", 1)[1].split("\n## ", 1)[0]
    code = "\n".join(line[4:] for line in section.splitlines() if line.startswith("    "))
    assert "dbsf.Tables()" in code
    names = {}
    exec(compile(code, "README.md", "exec"), names)
    assert names["bsf"].shape == (3, 11)
    assert names["rel"].shape == (201, 201) and names["rel"][0, 0] == 100
    assert names["r"].central_bsf == names["tables"].central_bsf(kv=80, added_al=1.5, field=(12.4, 17), fsd=70)
    assert names["r"].entrance_skin_dose_mgy > 0
