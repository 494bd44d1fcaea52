// random()'s own sequence without random()'s lock. Two values a point at a
// million points a draw make random() the largest cost of the plot after
// the X server's; glibc keeps random()'s state in an array that setstate()
// hands over, and the generator itself is three lines. The stream takes the
// array for the length of one draw, and gives it back advanced by exactly
// the values it drew or skipped, so srandom() and random() see no
// difference. Where the state is not glibc's default kind, it just calls
// random().
#ifndef BIVHIST_VIEW_RANDOMSTREAM_H
#define BIVHIST_VIEW_RANDOMSTREAM_H

#include <stdint.h>
#include <stdlib.h>

class randomStream {
public:
  randomStream();
  // A stream of its own that starts `ahead` values after where `from`
  // stands, for a thread to draw a stretch of the sequence while others
  // draw theirs; random()'s state is left alone. Only when from.seekable().
  randomStream(const randomStream& from, uint64_t ahead);
  ~randomStream();

  // Whether the stream holds the state itself, so that copies can be made.
  bool seekable() const { return state != 0; }

  long next() {
    if (!state) return random();
    uint32_t value = (uint32_t)*front + (uint32_t)*rear;
    *front = (int32_t)value;
    if (++front == end) front = state;
    if (++rear == end) rear = state;
    return (long)(value >> 1);
  }

  // Leaves the generator where n calls of next() would, the state array
  // word for word: stepped when n is short, jumped when it is long.
  void skip(uint64_t n);
  // The jump itself, in a time that grows with the log of n.
  void jump(uint64_t n);

private:
  int32_t* info;   // the word before the state: 5 x rear position + kind
  int32_t* state;  // null when random() is called instead
  int32_t* front;
  int32_t* rear;
  int32_t* end;
  int32_t stand_in[32];  // random()'s state while the stream holds the real one

  randomStream(const randomStream&);
  randomStream& operator=(const randomStream&);
};

#endif
