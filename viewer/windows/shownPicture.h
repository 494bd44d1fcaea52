// What the image view's last whole draw sent to the screen, with the
// image's colours and the marks it was mixed from, a screen pixel each:
// when only the transparency has changed since, the marked pixels are mixed
// again and the picture is drawn as it is, reading nothing of the image,
// however large it is and whatever the zoom.
#ifndef BIVHIST_VIEWER_SHOWNPICTURE_H
#define BIVHIST_VIEWER_SHOWNPICTURE_H

#include <vector>

class markMixer;

class shownPicture {
public:
  // Where the image was drawn, and which version of the picture.
  struct place {
    int originX, originY, left, top, width, height;
    double scale;
    unsigned version;
    bool operator==(const place& o) const {
      return originX == o.originX && originY == o.originY && left == o.left && top == o.top &&
             width == o.width && height == o.height && scale == o.scale && version == o.version;
    }
  };

  shownPicture() : linesKept(0), whole(false) {}

  // A whole draw at `where` begins: its lines are kept as they are made.
  void begin(const place& where);
  // Line `y` of the draw, columns x to x + w: the image's colours, the
  // marks, and the mix. Only whole lines count: a clipped draw leaves some out.
  void keepLine(int y, int x, int w, const unsigned char* base, const unsigned char* marks,
                const unsigned char* mixed);
  // Line `y` shows what line `from` does, as a zoomed-in row's lines do.
  void repeatLine(int from, int y, int x, int w);
  // The draw is over: the picture stands for the screen if every line was kept.
  void end() { whole = linesKept == made.height; }
  // Something other than a whole draw changed the screen.
  void forget() { whole = false; }
  bool shows(const place& where) const { return whole && made == where; }
  // The picture at a new transparency; `mixer` mixes as a whole draw does.
  const unsigned char* remix(const markMixer& mixer);

private:
  place made;
  std::vector<unsigned char> base, marks, mixed;
  int linesKept;
  bool whole;
};

#endif
