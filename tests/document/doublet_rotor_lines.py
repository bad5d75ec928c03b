#!/usr/bin/python3
"""Exact a-type lines of the doublet asymmetric rotor (model 1) at 60 digits.

Writes the line list of one electronic band with every level's eigenvector
resolved exactly, also where two levels of a block are so close that double
precision cannot tell them apart (the K doublets of a nearly oblate or
prolate top at high K). The C++ tests compare the calculated stick list,
grouped by frequency, with it.

The Hamiltonian is written out anew from the model's matrix elements (the
spin-rotation and distortion terms are 0 in every case here), diagonalised
with mpmath, and each line's strength is

    (exp(-(E'' - E0)/kT) - exp(-(E' + Te - E0)/kT)) (2J'' + 1) Sa^2

with Sa the q = 0 projection sum of the two eigenvectors over both spin
halves and E0 the lowest lower-state level.

usage: doublet_rotor_lines.py CASE > FILE   (CASE: oblate or prolate)
(the tests read tests/data/document/doublet_rotor_CASE.txt)
"""
import sys

import mpmath as mp

mp.mp.dps = 60

CASES = {
    # name: lower (B+C)/2, A-(B+C)/2, (B-C)/2; upper the same; T, MaxJ, Te
    "oblate": ((mp.mpf("1.0513"), mp.mpf("0.11762"), mp.mpf("0.11512")),
               (mp.mpf("1.02"), mp.mpf("0.11762"), mp.mpf("0.11512")),
               mp.mpf(20), 11, mp.mpf(22500)),
    "prolate": ((mp.mpf("0.3"), mp.mpf("1.2"), mp.mpf("0.0005")),
                (mp.mpf("0.29"), mp.mpf("1.15"), mp.mpf("0.0005")),
                mp.mpf(40), 11, mp.mpf(22500)),
    # the stored reference job "spinrot_band": model 1's defaults in both
    # states, 50 K, MaxJ 7
    "defaults": ((mp.mpf("1.0513"), mp.mpf("0.11762"), mp.mpf("0.11512")),
                 (mp.mpf("1.0513"), mp.mpf("0.11762"), mp.mpf("0.11512")),
                 mp.mpf(50), 7, mp.mpf(22500)),
}

# k_B / (h c) in cm-1 per kelvin, as the plug-ins define it.
KB = mp.mpf("20836482459.868256") * mp.mpf("1e-9") / mp.mpf("29.9792458")


def hamiltonian(c, two_j):
    """Block 2J: index i < n is |P = i - J, +1/2>, i + n is |P, -1/2>."""
    b, a_b, b_c = c
    n = two_j + 1
    size = 2 * n
    h = mp.zeros(size, size)
    j = mp.mpf(two_j) / 2
    g = j * (j + 1) + mp.mpf(3) / 4

    def f(x):
        return mp.sqrt((j - x) * (j + x + 1))

    for i in range(n):
        p = i - j
        fp = f(p)
        k = p - mp.mpf(1) / 2
        h[i, i] = b * (g - p) + a_b * k * k
        k = p + mp.mpf(1) / 2
        h[i + n, i + n] = b * (g + p) + a_b * k * k
        if i < two_j:
            h[i + n, i + 1] = h[i + 1, i + n] = fp * (-b)
            h[i + n + 1, i] = h[i, i + n + 1] = fp * (-b_c)
        if i < two_j - 1:
            ff = fp * f(p + 1)
            h[i, i + 2] = h[i + 2, i] = ff * b_c / 2
            h[i + n, i + n + 2] = h[i + n + 2, i + n] = ff * b_c / 2
    return h


# Levels of a block whose gap is at most this share of the block's largest
# |energy| form a degenerate set (16 units of double rounding).
SET_GAP = 16 * mp.mpf(2) ** -52


def levels(c, max_j):
    """(2J, rank, first rank of its degenerate set, energy, vector)."""
    out = []
    for two_j in range(1, 2 * max_j, 2):
        e, v = mp.eigsy(hamiltonian(c, two_j))
        ranks = sorted(range(len(e)), key=lambda k: e[k])
        scale = max(abs(x) for x in e)
        first = 0
        for r, k in enumerate(ranks):
            if r > 0 and e[k] - e[ranks[r - 1]] > SET_GAP * scale:
                first = r
            out.append((two_j, r, first, e[k], [v[i, k] for i in range(v.rows)]))
    return out


def cg0(two_j_lo, two_m, two_j_up):
    """<j'' m 1 0 | j' m> (Condon-Shortley)."""
    j = mp.mpf(two_j_lo) / 2
    m = mp.mpf(two_m) / 2
    if two_j_up == two_j_lo + 2:
        return mp.sqrt((j - m + 1) * (j + m + 1) / ((2 * j + 1) * (j + 1)))
    if two_j_up == two_j_lo:
        return m / mp.sqrt(j * (j + 1))
    return -mp.sqrt((j - m) * (j + m) / (j * (2 * j + 1)))


def main():
    lower_c, upper_c, t, max_j, te = CASES[sys.argv[1]]
    lower = levels(lower_c, max_j)
    upper = levels(upper_c, max_j)
    e0 = min(lv[3] for lv in lower)
    kt = KB * t
    print("# exact, %s case" % sys.argv[1])
    print("# level: L (lower) or U (upper), 2J, rank in block, first rank of its set, energy")
    for side, lv in (("L", lower), ("U", upper)):
        for two_j, rank, first, e, _ in lv:
            print("%s %d %d %d %s" % (side, two_j, rank, first, mp.nstr(e, 20)))
    print("# line: S, 2J'' rank'' 2J' rank', frequency E' - E'', strength")
    for tj_lo, r_lo, _, e_lo, v_lo in lower:
        n_lo = tj_lo + 1
        for tj_up, r_up, _, e_up, v_up in upper:
            if abs(tj_up - tj_lo) > 2:
                continue
            n_up = tj_up + 1
            shift = (tj_up - tj_lo) // 2
            sa = mp.mpf(0)
            for i in range(n_lo):
                iu = i + shift
                if iu < 0 or iu >= n_up:
                    continue
                two_m = 2 * i - tj_lo
                if abs(two_m) > tj_up:
                    continue
                g = cg0(tj_lo, two_m, tj_up)
                sa += g * (v_lo[i] * v_up[iu] + v_lo[i + n_lo] * v_up[iu + n_up])
            pop = mp.exp(-(e_lo - e0) / kt) - mp.exp(-(e_up + te - e0) / kt)
            s = pop * (tj_lo + 1) * sa * sa
            # Far below any threshold of the tests; keeps the files small.
            if s > mp.mpf("1e-12"):
                print("S %d %d %d %d %s %s" % (tj_lo, r_lo, tj_up, r_up,
                                               mp.nstr(e_up - e_lo, 20), mp.nstr(s, 20)))


if __name__ == "__main__":
    main()
