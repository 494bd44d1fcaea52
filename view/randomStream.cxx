#include "view/randomStream.h"

namespace {
// glibc's default generator: x[i] = x[i - 3] + x[i - 31], kind 3 of 0..4.
const int kinds = 5, kind = 3, degree = 31, separation = 3;

// Below this many values, stepping costs less than the jump's polynomials.
const uint64_t shortestJump = 1 << 13;

// Polynomials in t of degree below 31, modulo t^31 - t^28 - 1 (the
// recurrence's own polynomial) and with coefficients modulo 2^32, where
// the generator's sums wrap: t^n stands for the value n places on.
struct polynomial {
  uint32_t c[degree];
};

// t^d = t^(d - 31) (t^28 + 1) for each degree d from the top down, so that
// what lands above 30 is reduced in its turn.
void multiply(const polynomial& a, const polynomial& b, polynomial& out) {
  uint32_t product[2 * degree - 1] = {0};
  for (int i = 0; i < degree; i++)
    for (int j = 0; j < degree; j++) product[i + j] += a.c[i] * b.c[j];
  for (int d = 2 * degree - 2; d >= degree; d--) {
    product[d - separation] += product[d];
    product[d - degree] += product[d];
  }
  for (int i = 0; i < degree; i++) out.c[i] = product[i];
}

void timesT(polynomial& a) {
  const uint32_t top = a.c[degree - 1];
  for (int i = degree - 1; i > 0; i--) a.c[i] = a.c[i - 1];
  a.c[0] = top;
  a.c[degree - separation] += top;
}

// t^n, by squaring from n's top bit down.
polynomial power(uint64_t n) {
  polynomial result = {{1}};
  int bit = 63;
  while (bit >= 0 && !(n >> bit & 1)) bit--;
  for (; bit >= 0; bit--) {
    polynomial squared;
    multiply(result, result, squared);
    result = squared;
    if (n >> bit & 1) timesT(result);
  }
  return result;
}
}  // namespace

randomStream::randomStream() : info(0), state(0), front(0), rear(0), end(0) {
#ifdef __GLIBC__
  for (int i = 0; i < 32; i++) stand_in[i] = 0;
  stand_in[0] = kind;  // a valid state of the same kind, at position 0
  info = (int32_t*)setstate((char*)stand_in);
  if (!info) return;
  if (info[0] % kinds != kind) {  // not the default kind: hand it straight back
    setstate((char*)info);
    info = 0;
    return;
  }
  state = info + 1;
  end = state + degree;
  int position = info[0] / kinds;
  rear = state + position;
  front = state + (position + separation) % degree;
#endif
}

randomStream::randomStream(const randomStream& from, uint64_t ahead)
    : info(0), state(from.state ? stand_in : 0), front(0), rear(0), end(stand_in + degree) {
  if (!state) return;
  for (int i = 0; i < degree; i++) stand_in[i] = from.state[i];
  front = state + (from.front - from.state);
  rear = state + (from.rear - from.state);
  skip(ahead);
}

randomStream::~randomStream() {
  if (!info) return;
  info[0] = (int32_t)(kinds * (rear - state) + kind);
  setstate((char*)info);
}

void randomStream::skip(uint64_t n) {
  if (state && n >= shortestJump) {
    jump(n);
    return;
  }
  for (uint64_t i = 0; i < n; i++) next();
}

// The array holds the last 31 values, the oldest where `front` points, the
// next to be overwritten. The value m places after the oldest, n values on,
// is t^(n + m) applied to the 31 values; they go where n steps would put
// them, front and rear moved on by n.
void randomStream::jump(uint64_t n) {
  if (!state) {
    for (uint64_t i = 0; i < n; i++) random();
    return;
  }
  const int oldest = (int)(front - state);
  uint32_t window[degree];
  for (int m = 0; m < degree; m++) window[m] = (uint32_t)state[(oldest + m) % degree];
  const int newOldest = (int)((oldest + n % degree) % degree);
  polynomial step = power(n);
  for (int m = 0; m < degree; m++) {
    uint32_t value = 0;
    for (int j = 0; j < degree; j++) value += step.c[j] * window[j];
    state[(newOldest + m) % degree] = (int32_t)value;
    timesT(step);
  }
  front = state + newOldest;
  rear = state + (newOldest + degree - separation) % degree;
}
