"""What the tests of the kestrel module share: kestrel-cli of the same build,
run on the same kestrel.ini, and the catalogue's text formats."""

import fractions
import os
import subprocess

import pytest

import kestrel

CLI = os.environ.get("KESTREL_CLI", "kestrel-cli")


class CliRun:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    def messages(self):
        """Standard error's lines without the "kestrel-cli: " in front."""
        prefix = "kestrel-cli: "
        return [line[len(prefix):] if line.startswith(prefix) else line
                for line in self.err.splitlines()]


@pytest.fixture
def cli():
    """Runs kestrel-cli with the kestrel.ini the module uses."""
    ini = kestrel.ini_path()

    def run(*args, check=True):
        args = [str(a) for a in args]
        if "--ini" not in args:
            args[1:1] = ["--ini", ini]
        completed = subprocess.run([CLI, *args],
                                   capture_output=True, text=True)
        result = CliRun(completed)
        if check and result.status != 0:
            raise AssertionError(f"kestrel-cli {' '.join(args)} failed:\n{result.err}")
        return result

    return run


def quantum_number_text(value):
    """A quantum number as the catalogue writes it: 3 or 5/2."""
    f = fractions.Fraction(value).limit_denominator(1000)
    return str(f.numerator) if f.denominator == 1 else f"{f.numerator}/{f.denominator}"


def exponent_text(value):
    """%.6e with Kestrel's three exponent digits."""
    mantissa, exponent = f"{value:.6e}".split("e")
    return f"{mantissa}e{exponent[0]}{int(exponent[1:]):03d}"


def catalogue_text(lines):
    """The text `kestrel-cli export catalogue` writes, made from the arrays."""
    out = ["\t".join(lines.columns)]
    for i in range(lines.count):
        fields = [quantum_number_text(v) for v in lines.upper[i]]
        fields += [quantum_number_text(v) for v in lines.lower[i]]
        fields += [f"{lines.frequency[i]:.6f}", exponent_text(lines.strength[i]),
                   f"{lines.E_lower[i]:.6f}", f"{lines.E_upper[i]:.6f}"]
        out.append("\t".join(fields))
    return "\n".join(out) + "\n"
