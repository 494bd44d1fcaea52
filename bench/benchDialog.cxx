#include "bench/benchDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "bivhistDialog.h"
#include "host/host.h"
#include "view/bivHistBox.h"
#include "viewer/viewerIO.h"

namespace {
class nullViewer : public imageViewer {
public:
  void displayCurrentImage() {}
};
nullViewer viewer;
preferences prefs;
}  // namespace

viewerIO* benchImageIO(int side) {
  channelImage image;
  image.width = image.height = side;
  image.channels = 3;
  image.samples.resize((size_t)side * side * 3);
  unsigned state = 12345;
  for (size_t i = 0; i < image.samples.size(); i += 3) {
    state = state * 1103515245u + 12345u;
    unsigned cluster = (state >> 16) % 4, noise = (state >> 8) % 32;
    image.samples[i] = (unsigned char)(40 + cluster * 50 + noise);
    image.samples[i + 1] = (unsigned char)(200 - cluster * 45 + (noise * 7) % 32);
    image.samples[i + 2] = (unsigned char)(noise * 8);
  }
  viewerIO* io = new viewerIO;
  io->setImage(image);
  return io;
}

bivhist* benchDialog(viewerIO* io) {
  prefs.transparency = 0.3;
  IOBlackBox = io;
  mainViewer = &viewer;
  fileprefs = &prefs;
  bivhist* bh = make_bivhist_dialog();
  bh->window->wait_for_expose();
  Fl::check();
  bh->computeNewBH();
  Fl::check();
  return bh;
}

void waitForServer() { XSync(fl_display, False); }
