// The blue filter's pixel arithmetic in exact integer arithmetic with explicit truncation, as
// tests/exact_model.h has it, in BigInt: the reference the wasm builds are checked against. Every
// value is mantissa * 2^exponent.

const ONE = 1n;
const LIMIT = ONE << 24n;

// Storing a single toward zero: the 24 leading bits.
function narrow(mantissa, exponent) {
  while (mantissa >= LIMIT) {
    mantissa >>= 1n;
    exponent += 1;
  }
  return { mantissa, exponent };
}

// byte * 0x3B808081, which is 0x808081 * 2^-31.
const channel = (byte) => narrow(BigInt(byte) * 0x808081n, -31);

// A value of at most 32 bits at exponent -31, as an integer.
const scaled31 = (v) => v.mantissa << BigInt(v.exponent + 31);

// num / den for 0 <= num <= den, truncated to 24 bits by long division.
function quotient(num, den) {
  if (num === 0n) return { mantissa: 0n, exponent: 0 };
  let mantissa = num / den;
  let rest = num % den;
  let exponent = 0;
  while (mantissa < ONE << 23n) {
    rest <<= 1n;
    mantissa <<= 1n;
    if (rest >= den) {
      mantissa |= 1n;
      rest -= den;
    }
    exponent -= 1;
  }
  return { mantissa, exponent };
}

// v * (1 - s * 2^-halvings), narrowed.
function scaleDown(v, s, halvings) {
  const exponent = s.exponent - halvings;
  const one = ONE << BigInt(-exponent);
  return narrow(v.mantissa * (one - s.mantissa), v.exponent + exponent);
}

// floor(c * 255) through a single product narrowed toward zero.
function toByte(c) {
  const product = narrow(c.mantissa * 255n, c.exponent);
  return Number(product.mantissa >> BigInt(-product.exponent));
}

// The output pixel's (blue, green, red) bytes for a pixel whose largest byte is `hi` and smallest `lo`.
export function modelRecolour(hi, lo) {
  const v = channel(hi), m = channel(lo);
  const s = quotient(scaled31(v) - scaled31(m), v.mantissa ? scaled31(v) : 1n);
  return [toByte(v), toByte(scaleDown(v, s, 1)), toByte(scaleDown(v, s, 0))];
}

// The model's green byte of every (largest, smallest) pair, at hi * 256 + lo; the blue byte is
// checked to be the largest and the red the smallest while it is made.
export function modelGreenTable() {
  const green = new Uint8Array(256 * 256);
  for (let hi = 0; hi < 256; ++hi)
    for (let lo = 0; lo <= hi; ++lo) {
      const [b, g, r] = modelRecolour(hi, lo);
      if (b !== hi || r !== lo) throw new Error(`model gives (${b}, ${g}, ${r}) for largest ${hi}, smallest ${lo}`);
      green[hi * 256 + lo] = g;
    }
  return green;
}
