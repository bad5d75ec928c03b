"""Kestrel from Python: projects, simulations, line catalogues and fits.

    import kestrel
    kestrel.models()                       # the models of kestrel.ini
    p = kestrel.Project.new(model=4)       # or kestrel.Project.open("band.kst")
    p.ground["(B+C)/2"] = 1.05             # constants by name or by index
    p.ground.fit["(B+C)/2"] = True         # fit flags
    p.parameters["Temperature"] = 10
    lines = p.simulate()                   # the line catalogue as numpy arrays
    x, y = p.spectrum(22470, 22490, 0.001)
    p.assign({...})                        # measured lines by quantum numbers
    result = p.fit(accept=True)
    png = p.plot()                         # PNG bytes; a notebook shows p itself

Every value goes through the same checks as kestrel-cli's, and a refusal
raises a KestrelError (or one of its kinds) carrying kestrel-cli's message;
what kestrel-cli prints as a notice while a job goes on is a KestrelWarning.
Calculations run without the GIL, and Ctrl-C stops them with
KeyboardInterrupt, leaving the project as it was. Calls that calculate take
progress=callable(stage, done, total); an exception it raises stops the
calculation the same way.

Energies, constants and frequencies are in the project's working unit
(parameter "Units": 0 cm-1, 1 MHz, 2 GHz). Frequencies, upper energies and
spectrum positions are absolute: the band origin Te is included in
electronic mode, as in `kestrel-cli export catalogue`.
"""

import collections.abc
import math
import numbers
import os

import numpy as np

from . import _kestrel
from ._kestrel import (AssignmentError, CalculationError, FitError, KestrelError,
                       KestrelWarning, ModelError, ProjectError, RefusedValueError)

__all__ = [
    "models", "ini_path", "Project", "Lines", "Levels", "LevelTable", "Assignment",
    "FitResult", "KestrelError", "ModelError", "ProjectError", "RefusedValueError",
    "CalculationError", "AssignmentError", "FitError", "KestrelWarning",
]

_PACKAGE_FOLDER = os.path.dirname(os.path.abspath(__file__))

# The capture modes of the fit: how assigned lines follow their levels.
CAPTURE_MODES = {"energy ordered": 0, "default": 1, "wavefunction linear": 2,
                 "wavefunction square": 3}


def ini_path(ini=None):
    """The kestrel.ini in use: ini when given; otherwise $KESTREL_INI, then
    Kestrel/kestrel.ini in the user's configuration folder, then the one of
    this package (which names the plug-ins built or installed with it)."""
    if ini is not None:
        return os.fspath(ini)
    return _kestrel.locate_ini(_PACKAGE_FOLDER)


def models(ini=None):
    """The display names of the models of kestrel.ini: model N (the N of
    Project.new(model=N) and of kestrel-cli --model N) is models()[N - 1]."""
    path = ini_path(ini)
    names = _kestrel.model_names(path)
    if not names and not os.path.isfile(path):
        raise ModelError(f"kestrel.ini '{path}' cannot be read: no models are known.")
    return names


def _model_number(model, ini):
    if isinstance(model, str):
        names = models(ini)
        if model not in names:
            raise ModelError(f"kestrel.ini '{ini_path(ini)}' has no model '{model}'; "
                             f"its models are: {', '.join(names)}.")
        return names.index(model) + 1
    if isinstance(model, bool) or not isinstance(model, numbers.Integral):
        raise TypeError(f"model must be a model number or name, not {model!r}")
    if not 1 <= model <= 1000000:
        raise RefusedValueError(f"model={model}: models are numbered from 1 (libN of kestrel.ini).")
    return int(model)


def _index(names, key, what):
    """The index that key (a name or an index) gives in names."""
    if isinstance(key, str):
        found = [i for i, name in enumerate(names) if name == key]
        if len(found) == 1:
            return found[0]
        if found:
            raise KeyError(f"{key!r} names {len(found)} {what}s; give the index instead")
        raise KeyError(f"{key!r} is not a {what}; the names are: {', '.join(names)}")
    if isinstance(key, bool) or not isinstance(key, numbers.Integral):
        raise TypeError(f"a {what} is given by its name or its index, not {key!r}")
    if key < 0:
        key += len(names)
    return int(key)


class _Values(collections.abc.MutableMapping):
    """Values of a model by name or by index, in model order."""

    _what = "value"

    def __init__(self, project):
        self._project = project
        self._core = project._core

    def names(self):
        return list(self._names())

    def __getitem__(self, key):
        values = self._values()
        i = _index(self._names(), key, self._what)
        if not 0 <= i < len(values):
            raise IndexError(f"{self._what} {key} does not exist: there are {len(values)}")
        return values[i]

    def __setitem__(self, key, value):
        names = self._names()
        i = _index(names, key, self._what) if isinstance(key, str) else key
        if isinstance(i, bool) or not isinstance(i, numbers.Integral):
            raise TypeError(f"a {self._what} is given by its name or its index, not {key!r}")
        if i < 0:
            i += len(names)
        self._set(int(i), float(value))

    def __delitem__(self, key):
        raise TypeError(f"a model's {self._what}s cannot be removed")

    def __iter__(self):
        return iter(self._names())

    def __len__(self):
        return len(self._names())

    # By position, so that two entries of one name (a model may repeat one)
    # each give their own value.
    def values(self):
        return list(self._values())

    def items(self):
        return list(zip(self._names(), self._values()))

    def __repr__(self):
        rows = [f"{i:3d}  {name:<24s} {value!r}"
                for i, (name, value) in enumerate(zip(self._names(), self._values()))]
        return f"<{type(self).__name__}\n" + "\n".join(rows) + ">"


class _Flags(collections.abc.MutableMapping):
    """The fit flags of a state's constants, by name or by index."""

    def __init__(self, constants):
        self._constants = constants

    def __getitem__(self, key):
        i = _index(self._constants._names(), key, "constant")
        flags = self._constants._core.flags(self._constants._side)
        if not 0 <= i < len(flags):
            raise IndexError(f"constant {key} does not exist: there are {len(flags)}")
        return flags[i]

    def __setitem__(self, key, value):
        names = self._constants._names()
        i = _index(names, key, "constant") if isinstance(key, str) else key
        if isinstance(i, bool) or not isinstance(i, numbers.Integral):
            raise TypeError(f"a constant is given by its name or its index, not {key!r}")
        if i < 0:
            i += len(names)
        self._constants._core.set_flag(self._constants._side, int(i), bool(value))

    def __delitem__(self, key):
        raise TypeError("fit flags cannot be removed; set them to False")

    def __iter__(self):
        return iter(self._constants._names())

    def __len__(self):
        return len(self._constants._names())

    def values(self):
        return list(self._constants._core.flags(self._constants._side))

    def items(self):
        return list(zip(self._constants._names(), self.values()))

    def __repr__(self):
        return repr(self.items())


class Constants(_Values):
    """The constants of the ground or the excited state: p.ground["B"],
    p.ground[2] = 0.98; p.ground.fit["B"] = True flags one for the fit."""

    _what = "constant"

    def __init__(self, project, side):
        super().__init__(project)
        self._side = side

    @property
    def fit(self):
        return _Flags(self)

    def _names(self):
        return self._core.constant_names(self._side)

    def _values(self):
        return self._core.constants(self._side)

    def _set(self, i, value):
        self._core.set_constant(self._side, i, value)


class Parameters(_Values):
    """The run parameters: p.parameters["Temperature"] = 10; 0 to 6 are the
    same in every model (temperature, Doppler width, natural width, minimum
    intensity, space to skip, plot resolution, units), the model's own follow."""

    _what = "parameter"

    def _names(self):
        return self._core.parameter_names()

    def _values(self):
        return self._core.parameters()

    def _set(self, i, value):
        self._core.set_parameter(i, value)


def _column_names(upper, lower):
    return [n + "'" for n in upper] + [n + '"' for n in lower]


class Lines(collections.abc.Mapping):
    """The line catalogue: one row per calculated line, in ascending
    frequency, as `kestrel-cli export catalogue` lists them (unless
    simulate(sort=False) asked for the calculation's order).

    upper, lower: the quantum numbers of the two levels, one row per line
    (half-integers as 2.5); frequency, strength, E_lower, E_upper. As a
    mapping it holds the catalogue's columns by their header names (J', J",
    frequency, ...), so pandas.DataFrame(dict(lines)) makes the table."""

    def __init__(self, data):
        self.upper_names = list(data["upper_names"])
        self.lower_names = list(data["lower_names"])
        self.upper = data["upper"]
        self.lower = data["lower"]
        self.frequency = data["frequency"]
        self.strength = data["strength"]
        self.E_lower = data["E_lower"]
        self.E_upper = data["E_upper"]

    @property
    def columns(self):
        return _column_names(self.upper_names, self.lower_names) + [
            "frequency", "strength", "E_lower", "E_upper"]

    def __getitem__(self, name):
        nu = len(self.upper_names)
        names = _column_names(self.upper_names, self.lower_names)
        if name in names:
            i = names.index(name)
            return self.upper[:, i] if i < nu else self.lower[:, i - nu]
        if name in ("frequency", "strength", "E_lower", "E_upper"):
            return getattr(self, name)
        raise KeyError(f"{name!r} is not a column; the columns are {', '.join(self.columns)}")

    def __iter__(self):
        return iter(self.columns)

    def __len__(self):
        return len(self.columns)

    @property
    def count(self):
        """The number of lines."""
        return len(self.frequency)

    def __repr__(self):
        return (f"<kestrel.Lines: {self.count} lines, columns "
                f"{' '.join(self.columns)}>")


class LevelTable:
    """The levels of one state: quantum_numbers (one row per level, named by
    names) and energy."""

    def __init__(self, data):
        self.names = list(data["names"])
        self.quantum_numbers = data["quantum_numbers"]
        self.energy = data["energy"]

    def __len__(self):
        return len(self.energy)

    def __repr__(self):
        return f"<kestrel.LevelTable: {len(self)} levels, {' '.join(self.names)} energy>"


class Levels:
    """The levels of the last calculation. ground: the lower state's;
    excited: the upper state's, Te included in electronic mode (so that a
    line's frequency is its E_upper minus its E_lower); in microwave mode the
    upper levels are the ground levels."""

    def __init__(self, data):
        self.ground = LevelTable(data["ground"])
        self.excited = LevelTable(data["excited"])

    def __repr__(self):
        return (f"<kestrel.Levels: {len(self.ground)} ground, {len(self.excited)} excited>")


class Assignment:
    """What p.assign did: for each line assigned, its line number (the row,
    counted from 1), quantum numbers, measured and calculated position,
    residual (calculated - measured) and what happened to the project's
    records (effect); skipped: (line, reason) of the lines left out with
    skip_unmatched=True; active, inactive: the project's record counts now;
    rms: the residual's root mean square over the active records."""

    def __init__(self, data):
        self.line = list(data["line"])
        self.upper_names = list(data["upper_names"])
        self.lower_names = list(data["lower_names"])
        self.upper = data["upper"]
        self.lower = data["lower"]
        self.measured = data["measured"]
        self.calculated = data["calculated"]
        self.residuals = data["residuals"]
        self.effect = list(data["effect"])
        self.skipped = [tuple(s) for s in data["skipped"]]
        self.active = data["active"]
        self.inactive = data["inactive"]
        self.rms = data["rms"]

    def __len__(self):
        return len(self.line)

    def __repr__(self):
        return (f"<kestrel.Assignment: {len(self)} lines assigned, {len(self.skipped)} "
                f"skipped; active {self.active}, inactive {self.inactive}, "
                f"rms {self.rms:.6e}>")


class FitResult:
    """A fit of the flagged constants to the active assigned lines.

    names: the fitted quantities ("ground:B", "excited:A", "Te"); values and
    uncertainties (one standard deviation) in that order; correlation and
    covariance over them; for each active line its quantum numbers,
    measured and calculated position (with the fitted constants) and
    residual (calculated - measured), its uncertainty sigma (NaN: not set,
    unit weight) and blend group (0: none); rms (the standard deviation of
    a unit-weight fit, the dimensionless weighted rms of a weighted one),
    rms_residual (rms of obs - calc in the working unit), chisq, n (lines
    used, a blend once), blends, excluded; weighted: whether uncertainties
    or blends took part (then the uncertainties are scaled by the weighted
    rms and unscaled_uncertainties are those of the measurements alone);
    report: the text kestrel-cli fit prints; accepted: whether the project
    took the fitted values.

    result["B"] (or result["ground:B"]) gives (value, uncertainty)."""

    def __init__(self, data):
        self.names = list(data["names"])
        self.values = data["values"]
        self.uncertainties = data["uncertainties"]
        self.correlation = data["correlation"]
        self.covariance = data["covariance"]
        self.upper_names = list(data["upper_names"])
        self.lower_names = list(data["lower_names"])
        self.upper = data["upper"]
        self.lower = data["lower"]
        self.measured = data["measured"]
        self.calculated = data["calculated"]
        self.residuals = data["residuals"]
        self.sigma = data["sigma"]
        self.blend = data["blend"]
        self.unscaled_uncertainties = data["unscaled_uncertainties"]
        self.weighted = data["weighted"]
        self.rms_residual = data["rms_residual"]
        self.blends = data["blends"]
        self.excluded = data["excluded"]
        self.chisq = data["chisq"]
        self.rms = data["rms"]
        self.n = data["n"]
        self.singular_solves = data["singular_solves"]
        self.report = data["report"]
        self.accepted = data["accepted"]

    def __getitem__(self, name):
        if name in self.names:
            i = self.names.index(name)
        else:
            found = [i for i, n in enumerate(self.names) if n.split(":", 1)[-1] == name]
            if len(found) != 1:
                raise KeyError(f"{name!r} is {'ambiguous' if found else 'not fitted'}; "
                               f"the fitted quantities are {', '.join(self.names)}")
            i = found[0]
        return float(self.values[i]), float(self.uncertainties[i])

    def __str__(self):
        return self.report

    def __repr__(self):
        fitted = ", ".join(f"{n} = {v:.10g} ({u:.2g})"
                           for n, v, u in zip(self.names, self.values, self.uncertainties))
        return (f"<kestrel.FitResult: {self.n} lines, rms {self.rms:.6e}, "
                f"{'accepted' if self.accepted else 'not applied'}; {fitted}>")


def _field(value, column):
    """One field of a line list, written so that it reads back exactly."""
    if isinstance(value, str):
        if not value or any(c.isspace() or c == "#" for c in value):
            raise RefusedValueError(f"{value!r} ({column}): a value holds no blanks and no '#'")
        return value
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{value!r} ({column}) is not a number")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        # The shortest text that reads back as the same double.
        return repr(float(value))
    raise TypeError(f"{value!r} ({column}) is not a number")


def _optional_fields(sigma, blend):
    """The uncertainty and blend mark that may follow a line's frequency:
    a missing uncertainty (None or NaN) and blend 0 write nothing."""
    text = ""
    if sigma is not None and not (isinstance(sigma, numbers.Real) and math.isnan(sigma)):
        text += " " + _field(sigma, "uncertainty")
    if isinstance(blend, (bool, np.bool_)) or not isinstance(blend, numbers.Integral):
        if not (isinstance(blend, numbers.Real) and float(blend).is_integer()):
            raise RefusedValueError(f"{blend!r} (blend): a blend mark is a whole number")
    if int(blend) != 0:
        text += f" blend={int(blend)}"
    return text


def _line_list_text(lines, upper_names, lower_names):
    """The line-list text of what p.assign was given, one row a line."""
    if isinstance(lines, (str, os.PathLike)):
        with open(lines, "r", encoding="utf-8", errors="replace") as f:
            return f.read()
    names = _column_names(upper_names, lower_names)
    if isinstance(lines, collections.abc.Mapping) or hasattr(lines, "columns"):
        keys = list(lines.keys())
        frequency = "frequency" if "frequency" in keys else "measured"
        sigma = "uncertainty" if "uncertainty" in keys else ("sigma" if "sigma" in keys else None)
        missing = [n for n in names + [frequency] if n not in keys]
        if missing:
            raise KeyError(f"the lines lack the column(s) {', '.join(missing)}; they need "
                           f"{', '.join(names)} and frequency (or measured)")
        columns = [list(lines[n]) for n in names + [frequency]]
        extra = [list(lines[k]) for k in (sigma, "blend" if "blend" in keys else None) if k]
        lengths = {len(c) for c in columns + extra}
        if len(lengths) > 1:
            raise RefusedValueError("the columns of the lines differ in length")
        rows = list(zip(*columns))
        if extra:
            sigmas = list(lines[sigma]) if sigma else [None] * len(rows)
            blends = list(lines["blend"]) if "blend" in keys else [0] * len(rows)
            columns = names + ["frequency"]
            return "".join(" ".join(_field(v, c) for v, c in zip(row, columns))
                           + _optional_fields(s, b) + "\n"
                           for row, s, b in zip(rows, sigmas, blends))
    else:
        table = np.asarray(lines, dtype=object)
        if table.ndim != 2 or table.shape[1] != len(names) + 1:
            raise RefusedValueError(
                f"the lines must be a table of {len(names) + 1} columns ({' '.join(names)} "
                f"frequency), not of shape {np.shape(lines)}")
        rows = [tuple(r) for r in table]
    columns = names + ["frequency"]
    return "".join(" ".join(_field(v, c) for v, c in zip(row, columns)) + "\n" for row in rows)


class Project:
    """One Kestrel project: its model, constants, parameters, assigned lines.

    Project.new(model=N) or Project.open(path); save() writes it. Changes
    are checked as kestrel-cli set checks them and are calculated when a
    result is asked for (simulate, levels, spectrum, assign, fit, plot)."""

    def __init__(self, core):
        self._core = core

    @classmethod
    def new(cls, model=1, *, ini=None):
        """A new project of model `model` (its number N, libN of kestrel.ini,
        or its name) with the model's defaults, not yet saved."""
        number = _model_number(model, ini)
        return cls(_kestrel.Project.new(ini_path(ini), number))

    @classmethod
    def open(cls, path, *, ini=None):
        """Opens a project file (.kst). A file that cannot be read or is
        damaged raises ProjectError; one naming a model that kestrel.ini does
        not list, or that cannot be loaded, raises ModelError."""
        return cls(_kestrel.Project.open(ini_path(ini), os.fspath(path)))

    def save(self, path=None):
        """Writes the project to path, or to the file it came from. The file
        is replaced whole or not at all."""
        self._core.save("" if path is None else os.fspath(path))

    @property
    def path(self):
        """The project's file; None until it is saved."""
        return self._core.path or None

    @property
    def model(self):
        """The model's display name."""
        return self._core.model_name

    @property
    def model_number(self):
        return self._core.model_number

    @property
    def ground(self):
        return Constants(self, 0)

    @property
    def excited(self):
        return Constants(self, 1)

    @property
    def parameters(self):
        return Parameters(self)

    @property
    def te(self):
        """The band origin Te (electronic mode)."""
        return self._core.te()

    @te.setter
    def te(self, value):
        self._core.set_te(float(value))

    @property
    def te_fit(self):
        """Whether the fit refines Te."""
        return self._core.te_flag()

    @te_fit.setter
    def te_fit(self, value):
        self._core.set_te_flag(bool(value))

    @property
    def memory_size(self):
        """How many lines one calculation keeps (10000 to 1000000): the
        transition buffer of kestrel-cli set --memory."""
        return self._core.memory_size()

    @memory_size.setter
    def memory_size(self, value):
        self._core.set_memory_size(int(value))

    @property
    def state_types(self):
        """The model's state types by number."""
        return self._core.state_names()

    @property
    def ground_type(self):
        return self._core.structure()[0]

    @ground_type.setter
    def ground_type(self, value):
        """A new state type takes the type's default constants and clears the
        assignment, as kestrel-cli set --ground-type does."""
        self._core.set_structure(int(value), None, None)

    @property
    def excited_type(self):
        return self._core.structure()[1]

    @excited_type.setter
    def excited_type(self, value):
        self._core.set_structure(None, int(value), None)

    @property
    def microwave(self):
        """True: transitions within the ground state; False: electronic.
        Switching clears the assignment."""
        return self._core.structure()[2]

    @microwave.setter
    def microwave(self, value):
        self._core.set_structure(None, None, bool(value))

    @property
    def quantum_number_names(self):
        """The names of the upper and of the lower level's quantum numbers."""
        upper, lower = self._core.quantum_number_names()
        return list(upper), list(lower)

    def calculate(self, progress=None):
        """Calculates levels and lines now, even when they are up to date."""
        self._core.calculate(progress)

    def simulate(self, progress=None, *, sort=True):
        """The calculated lines (calculating first when a value changed), in
        ascending frequency; sort=False keeps the calculation's order (lower
        level by lower level), which saves the sorting of a long list."""
        return Lines(self._core.catalogue(bool(sort), progress))

    def levels(self, progress=None):
        return Levels(self._core.levels(progress))

    def spectrum(self, start=None, stop=None, step=None, progress=None):
        """The simulated spectrum sampled at start, start + step, ... below
        stop (absolute frequencies): two arrays, x and the summed Gaussian
        line shapes there. Without arguments: the range and resolution of
        `kestrel-cli export spectrum`."""
        return self._core.spectrum(start, stop, step, progress)

    def assign(self, lines, *, inactive=False, skip_unmatched=False, progress=None):
        """Assigns measured lines to the calculated transitions their quantum
        numbers name, as `kestrel-cli assign` does.

        lines: a mapping or DataFrame with the catalogue's quantum-number
        columns (J', ..., J", ...) and "frequency" (or "measured"), the
        absolute measured positions; or a table whose rows are the upper
        numbers, the lower numbers and the frequency; or the path of a line
        list file. All or nothing: when a line cannot be used nothing is
        assigned and AssignmentError lists the lines (counted from 1) with
        the reasons in .problems, unless skip_unmatched=True assigns the
        others. inactive=True makes the new records inactive."""
        upper, lower = self.quantum_number_names
        text = _line_list_text(lines, upper, lower)
        return Assignment(self._core.assign(text, bool(inactive), bool(skip_unmatched), progress))

    def fit(self, accept=False, *, numerical=False, capture="wavefunction square",
            progress=None):
        """Fits the flagged constants (and Te) to the active assigned lines,
        as `kestrel-cli fit` does; accept=True applies the fitted values to
        the project (not saved until save())."""
        if isinstance(capture, str):
            if capture not in CAPTURE_MODES:
                raise RefusedValueError(f"capture={capture!r}: the capture modes are "
                                        f"{', '.join(CAPTURE_MODES)}")
            capture = CAPTURE_MODES[capture]
        return FitResult(self._core.fit(bool(accept), bool(numerical), int(capture), progress))

    def plot(self, start=None, stop=None, *, width=1200, height=600, format="png",
             progress=None):
        """The picture `kestrel-cli plot` draws: the whole spectrum, or the
        window from start to stop (absolute frequencies), as the bytes of a
        PNG (or format="svg" or "pdf") file."""
        return self._core.plot(int(width), int(height), start, stop, str(format), progress)

    def _repr_png_(self):
        # A notebook shows the text form of a project that has nothing to draw.
        try:
            return self.plot()
        except KestrelError:
            return None

    def __repr__(self):
        where = self.path or "not saved"
        return f"<kestrel.Project {self.model!r} (model {self.model_number}), {where}>"
