"""Refusals raise exceptions carrying kestrel-cli's words, change nothing,
and never end the interpreter; Ctrl-C stops a calculation."""

import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import kestrel


def test_a_missing_model_raises_what_new_prints(cli, tmp_path):
    printed = cli("new", "--model", 99, "-o", tmp_path / "p.kst", check=False)
    assert printed.status == 1
    with pytest.raises(kestrel.ModelError) as raised:
        kestrel.Project.new(model=99)
    assert str(raised.value).splitlines() == printed.messages()


def test_a_model_name_kestrel_ini_does_not_list():
    with pytest.raises(kestrel.ModelError, match="has no model 'Nothing'"):
        kestrel.Project.new(model="Nothing")
    assert kestrel.Project.new(model=kestrel.models()[3]).model_number == 4


def test_a_project_of_a_model_the_ini_lacks_raises_model_error(cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    # A kestrel.ini with model 1 alone, its library named in full.
    build_ini = kestrel.ini_path()
    library = None
    with open(build_ini) as f:
        for line in f:
            if line.startswith("lib1=") and "/" in line:
                library = os.path.normpath(
                    os.path.join(os.path.dirname(build_ini), line.split("=", 1)[1].strip()))
    ini = tmp_path / "kestrel.ini"
    ini.write_text(f"[Models]\nlib1={kestrel.models()[0]}\n\n[DllLibs]\nlib1={library}\n")
    printed = cli("info", project, "--ini", ini, check=False)
    with pytest.raises(kestrel.ModelError) as raised:
        kestrel.Project.open(project, ini=ini)
    assert printed.status == 1
    assert str(raised.value).splitlines() == printed.messages()


@pytest.mark.parametrize("content", [
    b"",                                     # empty
    b"not a project at all\n",               # text
    None,                                    # a real project cut in half
])
def test_a_damaged_project_raises_what_info_prints(content, cli, tmp_path):
    project = tmp_path / "p.kst"
    if content is None:
        cli("new", "--model", 4, "-o", project)
        whole = project.read_bytes()
        content = whole[:len(whole) // 2]
    project.write_bytes(content)
    printed = cli("info", project, check=False)
    assert printed.status == 1
    with pytest.raises(kestrel.ProjectError) as raised:
        kestrel.Project.open(project)
    assert str(raised.value).splitlines() == printed.messages()
    assert project.read_bytes() == content


def test_a_missing_file_raises_project_error(tmp_path):
    with pytest.raises(kestrel.ProjectError):
        kestrel.Project.open(tmp_path / "nothing.kst")


@pytest.mark.parametrize("change, words", [
    (lambda p: p.ground.__setitem__(99, 1.0), "There is no ground constant 99"),
    (lambda p: p.excited.__setitem__(0, math.nan), "must be a finite number, not nan."),
    (lambda p: p.parameters.__setitem__(99, 1.0), "There is no parameter 99"),
    (lambda p: p.parameters.__setitem__("Units", 5), "The unit must be 0 (cm-1), 1 (MHz) or 2"),
    (lambda p: setattr(p, "te", math.inf), "Te must be a finite number, not inf."),
    (lambda p: p.ground.fit.__setitem__(99, True), "There is no ground constant 99"),
    (lambda p: setattr(p, "excited_type", 99), "there is no excited state type 99"),
])
def test_a_refused_value_changes_nothing(change, words):
    p = kestrel.Project.new(model=4)
    before = (list(p.ground.values()), list(p.excited.values()), list(p.parameters.values()),
              p.te, dict(p.ground.fit), p.excited_type)
    with pytest.raises(kestrel.RefusedValueError) as raised:
        change(p)
    assert words in str(raised.value)
    assert isinstance(raised.value, ValueError)
    assert (list(p.ground.values()), list(p.excited.values()), list(p.parameters.values()),
            p.te, dict(p.ground.fit), p.excited_type) == before


def test_set_refuses_the_same_values_in_its_words(cli, tmp_path):
    # The same check behind both: what set refuses, the module refuses.
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    printed = cli("set", project, "--ground", "99=1", check=False)
    assert printed.status == 2
    p = kestrel.Project.open(project)
    with pytest.raises(kestrel.RefusedValueError) as raised:
        p.ground[99] = 1
    # "--ground 99=1: the ground state (...) has constants 0 to n." and
    # "There is no ground constant 99: the ground state (...) has ...".
    assert printed.messages()[0].split(": ", 2)[2] == str(raised.value).split(": ", 1)[1]


def test_unknown_names_are_key_errors():
    p = kestrel.Project.new(model=4)
    with pytest.raises(KeyError, match="Temperature"):
        p.ground["Temperature"]
    assert p.parameters["Temperature"] == p.parameters[0]


def test_unusable_lines_raise_with_assigns_reasons_and_assign_nothing(cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    upper, lower = kestrel.Project.open(project).quantum_number_names
    lines = tmp_path / "lines.txt"
    width = len(upper) + len(lower)
    lines.write_text(
        " ".join(["99"] * width) + " 22500.1\n" +          # no such transition
        " ".join(["1"] * (width - 1)) + " 22500.2\n" +      # a field short
        " ".join(["x"] * width) + " 22500.3\n")             # not a number
    printed = cli("assign", project, "--lines", lines, check=False)
    assert printed.status == 1
    cli_reasons = [l.strip() for l in printed.out.splitlines() if l.strip().startswith("line ")]

    p = kestrel.Project.open(project)
    with pytest.raises(kestrel.AssignmentError) as raised:
        p.assign(lines)
    message = str(raised.value).splitlines()
    assert [l.strip() for l in message if l.strip().startswith("line ")] == cli_reasons
    assert message[-1].startswith("none of the 3 lines can be used; nothing was assigned")
    assert [n for n, _ in raised.value.problems] == [1, 2, 3]
    # Nothing was assigned: the project saved now has no records.
    p.save()
    assert "Active: 0" in cli("info", project).out or "0 active" in cli("info", project).out


def test_a_fit_that_cannot_run_raises_its_reason(cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    printed = cli("fit", project, check=False)
    assert printed.status == 1
    with pytest.raises(kestrel.FitError) as raised:
        kestrel.Project.open(project).fit()
    assert str(raised.value) == printed.messages()[0]


def test_save_without_a_path_or_into_a_missing_folder(tmp_path):
    p = kestrel.Project.new(model=1)
    with pytest.raises(ValueError, match="no file yet"):
        p.save()
    with pytest.raises(kestrel.ProjectError, match="nothing"):
        p.save(tmp_path / "nothing" / "p.kst")
    assert p.path is None


def big_project():
    """A project whose calculation lasts long enough to be stopped: about
    2 s on an idle machine, well past the interrupt at 0.5 s."""
    p = kestrel.Project.new(model=4)
    p.parameters["Max J"] = 140
    return p


def test_an_exception_from_progress_stops_the_calculation_and_keeps_the_project():
    p = kestrel.Project.new(model=4)
    small = p.simulate()
    p.te = p.te + 1
    stages = []

    def stop(stage, done, total):
        stages.append(stage)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        p.simulate(progress=stop)
    assert stages == ["Calculating energy levels"]
    # The values stay as set, and the next call calculates them.
    again = p.simulate()
    np.testing.assert_allclose(again.frequency, small.frequency + 1, atol=1e-6)


def test_ctrl_c_raises_keyboard_interrupt_while_other_threads_run():
    p = big_project()
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    def interrupt():
        time.sleep(0.5)
        os.kill(os.getpid(), signal.SIGINT)

    ticker = threading.Thread(target=tick)
    killer = threading.Thread(target=interrupt)
    ticker.start()
    killer.start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            p.simulate()
    finally:
        stop.set()
        ticker.join()
        killer.join()
    assert time.monotonic() - started < 5
    # The calculation left the GIL to the other thread.
    assert len([t for t in ticks if t > started + 0.1]) > 10
    assert not p._core.current


def test_the_project_is_busy_while_it_calculates():
    p = kestrel.Project.new(model=4)
    seen = []

    def meddle(stage, done, total):
        if not seen:
            with pytest.raises(kestrel.KestrelError, match="busy"):
                p.te = 1.0
            seen.append(stage)

    p.simulate(progress=meddle)
    assert seen and p.te != 1.0


def test_values_a_calculation_cannot_make_sense_of_are_warned_as_simulate_warns(cli):
    printed = cli("simulate", "--model", 4, "--param", "0=0", "--param", "1=-1")
    expected = [m[len("warning: "):] for m in printed.messages() if m.startswith("warning: ")]
    assert len(expected) == 2
    p = kestrel.Project.new(model=4)
    p.parameters["Temperature"] = 0
    p.parameters["Doppler width"] = -1
    with pytest.warns(kestrel.KestrelWarning) as said:
        p.simulate()
    assert [str(w.message) for w in said] == expected
