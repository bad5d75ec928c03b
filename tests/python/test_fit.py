"""Assigning measured lines and fitting from Python does what kestrel-cli's
assign and fit do to the same project."""

import collections
import shutil

import numpy as np
import pytest

import kestrel


def measured_lines(catalogue, count):
    """count of the strongest lines whose labels no other line has, as
    (upper labels, lower labels, frequency) texts of the catalogue."""
    rows = [line.split("\t") for line in catalogue.read_text().splitlines()[1:]]
    header = catalogue.read_text().splitlines()[0].split("\t")
    labels = header.index("frequency")
    seen = collections.Counter(tuple(r[:labels]) for r in rows)
    unique = [r for r in rows if seen[tuple(r[:labels])] == 1]
    unique.sort(key=lambda r: -float(r[labels + 1]))
    return header[:labels], [r[:labels + 1] for r in unique[:count]]


@pytest.fixture
def band(cli, tmp_path):
    """A model-4 band whose constants are off from those that made its
    measured lines, with B', C' and Te flagged; and the line list."""
    truth = tmp_path / "truth.kst"
    cli("new", "--model", 4, "-o", truth)
    cli("set", truth, "--te", 22480, "--excited", "1=0.0302", "--excited", "2=0.0298")
    cli("export", "catalogue", truth, "-o", tmp_path / "truth.cat")
    columns, rows = measured_lines(tmp_path / "truth.cat", 40)
    (tmp_path / "measured.txt").write_text("".join(" ".join(r) + "\n" for r in rows))

    project = tmp_path / "band.kst"
    cli("new", "--model", 4, "-o", project)
    cli("set", project, "--te", 22480.02, "--excited", "1=0.0301", "--excited", "2=0.0299",
        "--flag", "excited:1=1", "--flag", "excited:2=1", "--flag", "te=1")
    return project, columns, rows


def as_mapping(columns, rows):
    """The line list as columns of numbers, as a DataFrame would hold them."""
    table = {name: [] for name in columns + ["frequency"]}
    for row in rows:
        for name, text in zip(columns + ["frequency"], row):
            num, _, den = text.partition("/")
            table[name].append(float(num) / float(den or 1))
    return table


def test_assign_and_fit_equal_the_command_lines(cli, band, tmp_path):
    project, columns, rows = band
    python_project = tmp_path / "python.kst"
    shutil.copy(project, python_project)

    cli("assign", project, "--lines", tmp_path / "measured.txt")
    cli_fit = cli("fit", project)
    cli("fit", project, "--accept", "-o", tmp_path / "cli_fitted.kst")

    p = kestrel.Project.open(python_project)
    assigned = p.assign(as_mapping(columns, rows))
    assert len(assigned) == len(rows) == assigned.active
    assert assigned.effect == ["added"] * len(rows)
    result = p.fit()
    # The report kestrel-cli prints after its one-line heading.
    assert cli_fit.out.split("\n\n", 1)[1] == result.report
    assert not result.accepted

    accepted = p.fit(accept=True)
    assert accepted.report == result.report and accepted.accepted
    p.save(tmp_path / "python_fitted.kst")
    mine = kestrel.Project.open(tmp_path / "python_fitted.kst")
    theirs = kestrel.Project.open(tmp_path / "cli_fitted.kst")
    assert list(mine.excited.values()) == list(theirs.excited.values())
    assert mine.te == theirs.te
    # The records too: the line lists with calculated positions agree.
    mine_lines = cli("export", "lines", tmp_path / "python_fitted.kst", "-o", "-").out
    theirs_lines = cli("export", "lines", tmp_path / "cli_fitted.kst", "-o", "-").out
    assert mine_lines == theirs_lines


def test_fit_result_reads_as_its_report(band, tmp_path):
    project, columns, rows = band
    p = kestrel.Project.open(project)
    p.assign(as_mapping(columns, rows))
    before = list(p.excited.values()), p.te
    result = p.fit()
    # Not accepted: the project keeps its values.
    assert (list(p.excited.values()), p.te) == before

    names = p.excited.names()
    assert result.names == [f"excited:{names[1]}", f"excited:{names[2]}", "Te"]
    # The constants that made the lines come back.
    np.testing.assert_allclose(result.values, [0.0302, 0.0298, 22480], rtol=0, atol=2e-6)
    assert result["Te"][0] == result.values[2]
    assert np.all(result.uncertainties > 0)
    np.testing.assert_allclose(np.diag(result.correlation), 1.0)
    np.testing.assert_allclose(result.correlation, result.correlation.T)
    np.testing.assert_allclose(
        np.sqrt(np.diag(result.covariance)), result.uncertainties, rtol=1e-12)
    assert result.n == len(rows) == len(result.residuals)
    np.testing.assert_array_equal(result.residuals, result.calculated - result.measured)
    assert np.sqrt(np.mean(result.residuals ** 2)) == pytest.approx(result.rms, rel=1e-9)
    # Each number in the report is one of the result's.
    for name, value in zip(result.names, result.values):
        line = next(l for l in result.report.splitlines()
                    if l.startswith(name.split(":", 1)[-1] + " = "))
        assert float(line.split(" = ")[1].split()[0]) == pytest.approx(value, rel=1e-6)


def test_assign_takes_a_table_or_a_file_as_well(band, tmp_path):
    project, columns, rows = band
    table = np.array([[float(eval(t)) for t in row] for row in rows])
    by_table = kestrel.Project.open(project).assign(table)
    by_file = kestrel.Project.open(project).assign(tmp_path / "measured.txt")
    np.testing.assert_array_equal(by_table.calculated, by_file.calculated)
    np.testing.assert_array_equal(by_table.measured, table[:, -1])


def test_skip_unmatched_assigns_the_others(band):
    project, columns, rows = band
    table = as_mapping(columns, rows)
    for column in table.values():
        column.append(column[0])  # the first line again: refused as a repeat
    p = kestrel.Project.open(project)
    result = p.assign(table, skip_unmatched=True, inactive=True)
    assert result.skipped == [(len(rows) + 1, "the same transition as line 1")]
    assert (result.active, result.inactive) == (0, len(rows))


def test_a_fit_stopped_while_it_is_applied_leaves_the_project_as_it_was(cli, band, tmp_path):
    project, columns, rows = band
    p = kestrel.Project.open(project)
    p.assign(as_mapping(columns, rows))
    p.save(tmp_path / "before.kst")
    before = (list(p.excited.values()), p.te)

    def stop(stage, done, total):
        raise KeyboardInterrupt

    # The results are up to date, so the only calculation is the one that
    # follows the accepted values.
    with pytest.raises(KeyboardInterrupt):
        p.fit(accept=True, progress=stop)
    assert (list(p.excited.values()), p.te) == before
    p.save(tmp_path / "after.kst")
    assert (tmp_path / "after.kst").read_bytes() == (tmp_path / "before.kst").read_bytes()
    # And the fit runs as before.
    assert p.fit(accept=True).accepted
    assert list(p.excited.values()) != before[0]


def test_a_new_state_type_clears_the_assignment_with_a_warning(band):
    project, columns, rows = band
    p = kestrel.Project.open(project)
    p.assign(as_mapping(columns, rows))
    with pytest.warns(kestrel.KestrelWarning,
                      match=rf"assignment was cleared \({len(rows)} records\)"):
        p.excited_type = 1
    assert p.excited_type == 1
    with pytest.raises(kestrel.FitError, match="cannot run"):
        p.fit()


def test_uncertainties_and_blends_reach_the_weighted_fit_as_from_the_command_line(
        cli, band, tmp_path):
    project, columns, rows = band
    fresh = tmp_path / "fresh.kst"
    shutil.copy(project, fresh)
    # Every other line measured ten times better.
    sigmas = [0.001 if i % 2 else 0.01 for i in range(len(rows))]
    listed = [" ".join(r) + f" {s}" for r, s in zip(rows, sigmas)]
    (tmp_path / "weighted.txt").write_text("\n".join(listed) + "\n")
    cli("assign", project, "--lines", tmp_path / "weighted.txt")
    cli_fit = cli("fit", project)

    table = as_mapping(columns, rows)
    table["uncertainty"] = sigmas
    p = kestrel.Project.open(fresh)
    p.assign(table)
    result = p.fit()
    assert result.weighted
    assert cli_fit.out.split("\n\n", 1)[1] == result.report
    np.testing.assert_array_equal(result.sigma, sigmas)
    np.testing.assert_array_equal(result.blend, 0)
    # Scaled by the weighted rms: the unscaled ones times it.
    np.testing.assert_allclose(result.uncertainties, result.unscaled_uncertainties * result.rms,
                               rtol=1e-12)


def test_a_missing_uncertainty_is_unit_weight_and_a_blend_mark_is_a_whole_number(band):
    project, columns, rows = band
    table = as_mapping(columns, rows)
    table["uncertainty"] = [float("nan")] * len(rows)
    table["blend"] = [0] * len(rows)
    p = kestrel.Project.open(project)
    p.assign(table)
    result = p.fit()
    # Nothing set: the classic unit-weight fit.
    assert not result.weighted and np.all(np.isnan(result.sigma))

    table["blend"] = [0.5] * len(rows)
    q = kestrel.Project.open(project)
    with pytest.raises(kestrel.RefusedValueError, match="blend"):
        q.assign(table)
