"""Pictures: the bytes kestrel-cli plot writes, and what a notebook shows."""

import struct

import pytest

import kestrel


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    return width, height


def test_plot_draws_what_the_command_line_draws(cli, tmp_path):
    project = tmp_path / "p.kst"
    cli("new", "--model", 4, "-o", project)
    cli("plot", project, "-o", tmp_path / "whole.png", "--width", 640, "--height", 320)
    cli("plot", project, "-o", tmp_path / "window.png", "--from", 22499, "--to", 22501)

    p = kestrel.Project.open(project)
    whole = p.plot(width=640, height=320)
    assert png_size(whole) == (640, 320)
    assert whole == (tmp_path / "whole.png").read_bytes()
    assert p.plot(22499, 22501) == (tmp_path / "window.png").read_bytes()
    assert p.plot(format="svg").lstrip().startswith(b"<?xml")


def test_a_notebook_shows_the_spectrum():
    p = kestrel.Project.new(model=4)
    assert png_size(p._repr_png_()) == (1200, 600)


@pytest.mark.parametrize("arguments, words", [
    (dict(start=22501, stop=22499), "must be smaller than stop"),
    (dict(width=0), "The picture size 0 x 600 is refused"),
    (dict(format="bmp"), "png, svg or pdf"),
])
def test_refused_pictures(arguments, words):
    with pytest.raises(kestrel.RefusedValueError, match=words):
        kestrel.Project.new(model=4).plot(**arguments)


def test_a_project_without_lines_has_no_picture():
    p = kestrel.Project.new(model=4)
    p.parameters["Min. Intensity"] = 1e30
    with pytest.raises(kestrel.KestrelError):
        p.plot()
    assert p._repr_png_() is None
