/*
 * Holds one whole draw as rows of screen pixels: colours and mix at 3 bytes each, marks at 1.
 * begin() sizes the buffers, then keepLine() and repeatLine() fill and count rows. Once end() has
 * matched that count to the height, remix() rewrites the marked pixels of the mix in place.
 */
#include "viewer/windows/shownPicture.h"

#include <stdint.h>
#include <string.h>

#include "viewer/store/markMixer.h"

void shownPicture::begin(const place& where) {
  made = where;
  const size_t pixels = (size_t)where.width * where.height;
  base.resize(pixels * 3);
  marks.resize(pixels);
  mixed.resize(pixels * 3);
  linesKept = 0;
  whole = false;
}

void shownPicture::keepLine(int y, int x, int w, const unsigned char* lineBase,
                            const unsigned char* lineMarks, const unsigned char* lineMixed) {
  // A partial row is dropped uncounted, which leaves the count short for end().
  if (x != 0 || w != made.width || y < 0 || y >= made.height) return;
  const size_t at = (size_t)y * w;
  memcpy(&base[at * 3], lineBase, (size_t)w * 3);
  memcpy(&marks[at], lineMarks, w);
  memcpy(&mixed[at * 3], lineMixed, (size_t)w * 3);
  linesKept++;
}

void shownPicture::repeatLine(int from, int y, int x, int w) {
  if (x != 0 || w != made.width || from < 0 || y < 0 || from >= made.height || y >= made.height)
    return;
  // At width 100, row 2 starts at pixel 200, byte 600 of the colours.
  const size_t to = (size_t)y * w, at = (size_t)from * w;
  memcpy(&base[to * 3], &base[at * 3], (size_t)w * 3);
  memcpy(&marks[to], &marks[at], w);
  memcpy(&mixed[to * 3], &mixed[at * 3], (size_t)w * 3);
  linesKept++;
}

const unsigned char* shownPicture::remix(const markMixer& mixer) {
  const size_t pixels = marks.size();
  if (!mixer.showsMarks()) return mixed.data();
  size_t i = 0;
  // Eight unmarked pixels at a time: most are.
  for (uint64_t eight; i + 8 <= pixels; i += 8) {
    memcpy(&eight, &marks[i], 8);
    if (eight == 0) continue;
    for (size_t k = i; k < i + 8; k++)
      if (isMark(marks[k])) mixer.mix(&base[k * 3], marks[k], &mixed[k * 3]);
  }
  // The last pixels, fewer than eight: of 20, the loop above takes 0 to 15 and this one 16 to 19.
  for (; i < pixels; i++)
    if (isMark(marks[i])) mixer.mix(&base[i * 3], marks[i], &mixed[i * 3]);
  return mixed.data();
}
