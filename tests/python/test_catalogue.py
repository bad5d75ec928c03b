"""The lines, levels and spectrum the module gives are those kestrel-cli
exports for the same project."""

import math

import numpy as np
import pytest

import kestrel
from conftest import catalogue_text


# spinrot (model 1) stores half-integer labels; model 4 is an asymmetric top
# with whole-number labels and an electronic band origin.
@pytest.mark.parametrize("model", [1, 4])
def test_catalogue_equals_the_command_lines(model, cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", model, "-o", project)
    cli("export", "catalogue", project, "-o", tmp_path / "cli.cat")

    lines = kestrel.Project.new(model=model).simulate()
    assert lines.count > 10
    assert catalogue_text(lines) == (tmp_path / "cli.cat").read_text()


def test_edited_values_give_the_catalogue_of_the_same_edit_by_set(cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    cli("set", project, "--te", 22480, "--excited", "1=0.0302", "--param", "0=12")
    cli("export", "catalogue", project, "-o", tmp_path / "cli.cat")

    p = kestrel.Project.new(model=4)
    p.te = 22480
    p.excited[1] = 0.0302
    p.parameters["Temperature"] = 12
    assert catalogue_text(p.simulate()) == (tmp_path / "cli.cat").read_text()
    # Opening the file that set wrote gives the same again.
    assert catalogue_text(kestrel.Project.open(project).simulate()) == \
        (tmp_path / "cli.cat").read_text()


def test_a_change_after_a_simulation_is_calculated_before_the_next_result():
    p = kestrel.Project.new(model=4)
    before = p.simulate()
    p.te = p.te + 10
    after = p.simulate()
    np.testing.assert_allclose(after.frequency, before.frequency + 10, rtol=0, atol=1e-6)
    np.testing.assert_array_equal(after.E_lower, before.E_lower)


def test_levels_hold_the_energies_of_the_catalogue():
    p = kestrel.Project.new(model=4)
    p.te = 22480
    lines = p.simulate()
    levels = p.levels()
    assert levels.ground.names == lines.lower_names
    assert levels.excited.names == lines.upper_names
    assert levels.ground.quantum_numbers.shape == (len(levels.ground), len(lines.lower_names))
    # Every line joins a ground level to an upper level (Te included) with
    # these quantum numbers and energies.
    ground = {tuple(q): e for q, e in zip(levels.ground.quantum_numbers, levels.ground.energy)}
    excited = {tuple(q): e for q, e in zip(levels.excited.quantum_numbers, levels.excited.energy)}
    for i in range(0, lines.count, max(1, lines.count // 50)):
        assert ground[tuple(lines.lower[i])] == lines.E_lower[i]
        assert excited[tuple(lines.upper[i])] == lines.E_upper[i]
    np.testing.assert_allclose(lines.E_upper - lines.E_lower, lines.frequency, atol=1e-6)


def test_catalogue_columns_by_name():
    lines = kestrel.Project.new(model=1).simulate()
    table = dict(lines)
    assert list(table) == lines.columns
    first_upper = lines.upper_names[0] + "'"
    first_lower = lines.lower_names[0] + '"'
    np.testing.assert_array_equal(table[first_upper], lines.upper[:, 0])
    np.testing.assert_array_equal(table[first_lower], lines.lower[:, 0])
    assert all(len(column) == lines.count for column in table.values())
    # Half-integers come as halves, not as the doubled stored values.
    assert np.any(lines.upper % 1 == 0.5)


def read_columns(path):
    rows = [line.split("\t") for line in path.read_text().splitlines() if line]
    return np.array([[float(v) for v in row] for row in rows])


def test_spectrum_without_arguments_equals_the_spectrum_export(cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    cli("set", project, "--param", "5=0.01")
    cli("export", "spectrum", project, "-o", tmp_path / "spectrum.dat")
    expected = read_columns(tmp_path / "spectrum.dat")

    x, y = kestrel.Project.open(project).spectrum()
    assert len(x) == len(expected)
    np.testing.assert_allclose(x, expected[:, 0], rtol=0, atol=1e-6)
    np.testing.assert_allclose(y, expected[:, 1], rtol=1e-6, atol=0)


def test_spectrum_samples_the_window_asked_for():
    p = kestrel.Project.new(model=4)
    lines = p.simulate()
    strongest = lines.frequency[np.argmax(lines.strength)]
    x, y = p.spectrum(strongest - 1, strongest + 1, 0.001)
    assert len(x) in (2000, 2001) and x[0] == strongest - 1
    np.testing.assert_allclose(np.diff(x), 0.001, rtol=1e-6)
    # Gaussians of the Doppler and natural widths added in quadrature.
    w = math.hypot(p.parameters["Doppler width"], p.parameters["Natural width"])
    some = x[::97]
    expected = [np.sum(lines.strength * np.exp(-((v - lines.frequency) / w) ** 2)) for v in some]
    np.testing.assert_allclose(y[::97], expected, rtol=1e-9, atol=1e-12)
    assert y[np.argmin(abs(x - strongest))] >= lines.strength.max()


@pytest.mark.parametrize("start, stop, step", [
    (0, 10, 0), (0, 10, -1), (0, 10, math.nan), (math.inf, 10, 1), (0, 1e12, 1e-3),
])
def test_spectrum_refuses_steps_and_ranges_it_cannot_sample(start, stop, step):
    p = kestrel.Project.new(model=4)
    with pytest.raises(kestrel.RefusedValueError):
        p.spectrum(start, stop, step)


def test_unsorted_lines_are_the_same_lines_in_the_calculations_order():
    p = kestrel.Project.new(model=4)
    ordered, unsorted = p.simulate(), p.simulate(sort=False)
    assert not np.all(np.diff(unsorted.frequency) >= 0)

    def rows(lines):
        # The order sorts on frequencies without Te, whose ties adding Te
        # can make or break; the lines compare as a set of rows.
        table = np.column_stack([lines[c] for c in lines])
        return table[np.lexsort(table.T[::-1])]

    np.testing.assert_array_equal(rows(ordered), rows(unsorted))
