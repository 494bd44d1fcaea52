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
  // once rather than once a pixel, already weighted by the mark's share:
  // the sum below is then the one it always was, term for term. The six
  // paints, nearly all marks, have their mixes with every channel value
  // worked out from the same sum beforehand.
  markMixer(double transparency, bool withMarks)
      : transparency(transparency), withMarks(withMarks) {
    for (int v = 0; v < 256; v++) {
      unsigned char rgb[3];
      Fl::get_color((Fl_Color)v, rgb[0], rgb[1], rgb[2]);
      for (int c = 0; c < 3; c++) share[v][c] = rgb[c] * (1 - transparency);
    }
    for (int v = 1; withMarks && v <= paints; v++)
      for (int c = 0; c < 3; c++)
        for (int b = 0; b < 256; b++) paintMix[v][c][b] = sum(v, c, (unsigned char)b);
  }

  bool showsMarks() const { return withMarks; }

  void mix(const unsigned char* base, unsigned char mark, unsigned char* out) const {
    out[0] = base[0], out[1] = base[1], out[2] = base[2];
    if (withMarks && isMark(mark)) mixInto(out, mark);
  }
  // `pixel`, the image's colour, takes the mark's share.
  void mixInto(unsigned char* pixel, unsigned char mark) const {
    if (mark <= paints) {
      for (int c = 0; c < 3; c++) pixel[c] = paintMix[mark][c][pixel[c]];
      return;
    }
    for (int c = 0; c < 3; c++) pixel[c] = sum(mark, c, pixel[c]);
  }

private:
  static const int paints = 6;
  double transparency;
  bool withMarks;
  double share[256][3];
  unsigned char paintMix[paints + 1][3][256];

  unsigned char sum(unsigned char mark, int c, unsigned char base) const {
    return (unsigned char)(share[mark][c] + base * transparency + 0.5);
  }
};

#endif
