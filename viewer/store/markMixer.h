// How a pixel of the picture is made: the image's colour, with its mark
// mixed in by the transparency. The main view makes what it shows with it
// as it draws, and a whole compose with it too, so the two cannot differ.
#ifndef BIVHIST_VIEWER_MARKMIXER_H
#define BIVHIST_VIEWER_MARKMIXER_H

#include <FL/Enumerations.H>
#include <FL/Fl.H>

// 0 and FL_BLACK are what the brush leaves when it erases.
inline bool isMark(unsigned char v) { return v != 0 && v != 56; }

class markMixer {
public:
  // The FLTK colour map's red, green and blue of every overlay value, taken
  // once a draw rather than once a pixel, already weighted by the mark's
  // share: the sum below is then the one it always was, term for term.
  markMixer(double transparency, bool withMarks)
      : transparency(transparency), withMarks(withMarks) {
    for (int v = 0; v < 256; v++) {
      unsigned char rgb[3];
      Fl::get_color((Fl_Color)v, rgb[0], rgb[1], rgb[2]);
      for (int c = 0; c < 3; c++) share[v][c] = rgb[c] * (1 - transparency);
    }
  }

  void mix(const unsigned char* base, unsigned char mark, unsigned char* out) const {
    if (!withMarks || !isMark(mark)) {
      out[0] = base[0], out[1] = base[1], out[2] = base[2];
      return;
    }
    for (int c = 0; c < 3; c++)
      out[c] = (unsigned char)(share[mark][c] + base[c] * transparency + 0.5);
  }

private:
  double transparency;
  bool withMarks;
  double share[256][3];
};

#endif
