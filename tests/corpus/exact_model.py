"""The filter's arithmetic, exactly (the integer model of tests/exact_model.h), for the corpus
checks: `recolour(r, g, b)` gives the red, green and blue bytes the filter writes, and `table()`
those for every (largest, smallest) byte pair, which is all a pixel's result depends on."""


# Single-precision steps narrowed toward zero.
def narrow(mantissa, exponent):
    while mantissa >= 1 << 24:
        mantissa >>= 1
        exponent += 1
    return mantissa, exponent


def channel(byte):
    return narrow(byte * 0x808081, -31)


def scaled31(v):
    return v[0] << (v[1] + 31)


def quotient(num, den):
    if num == 0:
        return 0, 0
    mantissa, rest, exponent = num // den, num % den, 0
    while mantissa < 1 << 23:
        rest <<= 1
        mantissa <<= 1
        if rest >= den:
            mantissa |= 1
            rest -= den
        exponent -= 1
    return mantissa, exponent


def scale_down(v, s, halvings):
    exponent = s[1] - halvings
    return narrow(v[0] * ((1 << -exponent) - s[0]), v[1] + exponent)


def to_byte(c):
    m, e = narrow(c[0] * 255, c[1])
    return m >> -e


def recolour(r, g, b):
    v, m = channel(max(r, g, b)), channel(min(r, g, b))
    s = quotient(scaled31(v) - scaled31(m), scaled31(v) if v[0] else 1)
    return to_byte(scale_down(v, s, 0)), to_byte(scale_down(v, s, 1)), to_byte(v)  # red, green, blue



def table():
    """Rows of 256 (red, green, blue) results, one row for each largest byte, indexed by the smallest
    (entries with the smallest above the largest are unused)."""
    return [[recolour(high, low, low) if low <= high else (0, 0, 0) for low in range(256)] for high in range(256)]
