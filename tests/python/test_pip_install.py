"""`pip install --no-build-isolation .` into a fresh virtual environment that sees Debian's packages:
the package, its version in both places, its metadata and the data inside it. The extension this
build already made is reused (DBSF_CMAKE_BUILD_DIR), so that the test costs seconds; the rest goes
through pip and setuptools as a user's install does."""

import json
import os
import subprocess
import sys

from conftest import run_cli

PROBE = """
import importlib.metadata, json, dbsf
t = dbsf.Tables()
meta = importlib.metadata.metadata("dbsf")
print(json.dumps({"file": dbsf.__file__, "version": dbsf.__version__,
                  "metadata_version": importlib.metadata.version("dbsf"), "license": meta["License"],
                  "classifiers": meta.get_all("Classifier"), "data": t.data_directory,
                  "files": sorted(os.listdir(t.data_directory)), "air": t.has_air_coefficients,
                  "bsf": t.beam(kv=80, added_al=1.5, field=20, fsd=100).central_bsf}))
"""


def test_pip_installs_the_package_with_its_data_into_a_fresh_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    # Debian's pip, seen through --system-site-packages, installs into the environment.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)], check=True,
                   timeout=60)
    python = str(venv / "bin" / "python")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONPATH")}
    env.update(DBSF_CMAKE_BUILD_DIR=os.environ["DBSF_BUILD_DIR"], DBSF_BUILD_BASE=str(tmp_path / "build"),
               PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1")
    install = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", os.environ["DBSF_SOURCE_DIR"]],
                             capture_output=True, text=True, env=env, timeout=600)
    assert install.returncode == 0, install.stdout + install.stderr
    assert "Successfully installed dbsf-" + os.environ["DBSF_VERSION"] in install.stdout

    elsewhere = tmp_path / "elsewhere"  # no data files in the current folder
    elsewhere.mkdir()
    run_env = dict(env)
    if "LD_PRELOAD" in os.environ:  # a sanitized extension needs its run-time libraries
        run_env["LD_PRELOAD"] = os.environ["LD_PRELOAD"]
    probe = subprocess.run([python, "-c", "import os\n" + PROBE], capture_output=True, text=True, cwd=elsewhere,
                           env=run_env, timeout=120)
    assert probe.returncode == 0, probe.stderr
    got = json.loads(probe.stdout)
    package = os.path.dirname(got["file"])
    assert package.startswith(str(venv)) and package.endswith(os.path.join("site-packages", "dbsf"))
    assert got["version"] == got["metadata_version"] == os.environ["DBSF_VERSION"]
    assert got["license"] == "MIT" and "License :: OSI Approved :: MIT License" in got["classifiers"]
    assert got["data"] == os.path.join(package, "share", "dbsf")
    assert {"dBSF-SkinDose-SoftPhantom.dat", "Att_coeff2020.dat", "MuEn-Air.dat",
            "dBSF-SkinDose-PointSource.dat"} <= set(got["files"])
    assert got["air"]
    # The packaged data are the shipped data: the program on the source tree's data gives the same BSF.
    cli = json.loads(run_cli("--kv", "80", "--added-al", "1.5", "--field", "20", "--fsd", "100", "--json").stdout)
    assert got["bsf"] == cli["central_bsf"]
