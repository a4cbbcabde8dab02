"""The bash completion offers every option that dbsf-cli --help (and --rdsr --help) and dbsf --help
name, and the values of the options that take a choice."""

import os
import re
import subprocess

import pytest

from conftest import CLI

COMPLETION = os.path.join(os.environ["DBSF_SOURCE_DIR"], "packaging", "dbsf.bash-completion")


def complete(*words):
    """What bash offers after `words` (the last one the word being completed)."""
    function = "_dbsf_cli" if words[0] == "dbsf-cli" else "_dbsf"
    script = 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); %s; printf "%%s\\n" "${COMPREPLY[@]}"' % function
    done = subprocess.run(["bash", "-c", script, "bash", COMPLETION, *words], capture_output=True, text=True, check=True)
    return set(done.stdout.split())


def options_of(help_text):
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])\b", help_text))


def test_every_option_of_the_help_texts_is_offered():
    beam = subprocess.run([CLI, "--help"], capture_output=True, text=True, check=True).stdout
    assert options_of(beam) - {"-V"} <= complete("dbsf-cli", "-")
    assert {"--version", "-V", "--help", "-h", "--rdsr"} <= complete("dbsf-cli", "-")
    reports = subprocess.run([CLI, "--rdsr", "--help"], capture_output=True, text=True)
    if reports.returncode == 0:
        assert options_of(reports.stdout) - {"--rdsr"} <= complete("dbsf-cli", "--rdsr", "x.dcm", "-")


@pytest.mark.parametrize("words, values", [
    (("dbsf-cli", "--waveform", ""), {"1", "2", "3"}),
    (("dbsf-cli", "--bsf-method", ""), {"design", "point-source"}),
    (("dbsf-cli", "--medium", ""), {"skin-icrp", "skin-icru46", "tissue-icru44", "water"}),
    (("dbsf-cli", "--map-method", ""), {"design", "exact"}),
    (("dbsf-cli", "--map-format", ""), {"plain", "annotated"}),
    (("dbsf-cli", "--field", ""), {"10", "20", "30", "40"}),
    (("dbsf-cli", "--rdsr", "--skin-plane", ""), {"reference-point", "table", "fixed"}),
    (("dbsf-cli", "--rdsr", "--field-source", ""), {"auto", "collimation", "dap"}),
    (("dbsf-cli", "--bsf-method", "p"), {"point-source"}),
    (("dbsf", "--lang", ""), {"ja", "en"}),
    (("dbsf", "--"), {"--lang", "--help", "--version"}),
])
def test_options_with_a_choice_offer_its_values(words, values):
    assert complete(*words) == values


def test_the_choices_offered_are_the_ones_the_help_names():
    beam = subprocess.run([CLI, "--help"], capture_output=True, text=True, check=True).stdout
    for option, values in (("--bsf-method", "point-source|design"), ("--map-method", "design|exact"),
                           ("--map-format", "plain|annotated"),
                           ("--medium", "skin-icrp|skin-icru46|tissue-icru44|water"),
                           ("--waveform", "1|2|3")):
        assert "[%s %s]" % (option, values) in beam
        assert complete("dbsf-cli", option, "") == set(values.split("|"))
