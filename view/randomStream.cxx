#include "view/randomStream.h"

namespace {
// glibc's default generator: x[i] = x[i - 3] + x[i - 31], kind 3 of 0..4.
const int kinds = 5, kind = 3, degree = 31, separation = 3;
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

randomStream::~randomStream() {
  if (!info) return;
  info[0] = (int32_t)(kinds * (rear - state) + kind);
  setstate((char*)info);
}
