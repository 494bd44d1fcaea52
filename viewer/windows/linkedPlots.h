// The plots open on the viewer's image, each a dialog of its own channels,
// zoom, options and brush, all showing the one overlay: the store tells
// them every change of the marks, and each recolours the points of the
// pixels changed, whichever plot (or menu) changed them.
#ifndef BIVHIST_VIEWER_LINKEDPLOTS_H
#define BIVHIST_VIEWER_LINKEDPLOTS_H

#include <map>
#include <string>
#include <vector>

#include "viewer/store/marksListener.h"
#include "viewer/windows/pixelPoints.h"

class bivhist;
class channelImage;
class viewerIO;

class linkedPlots : public marksListener {
public:
  viewerIO& io;
  std::vector<bivhist*> dialogs;  // in the order opened; not owned
  bivhist* lastUsed;  // the plot pressed in or given the keys last; null for none open

  // Listens to `store` from now until it is deleted.
  explicit linkedPlots(viewerIO& store);
  ~linkedPlots();
  void add(bivhist* dialog);
  void remove(bivhist* dialog);
  bool holds(const bivhist* dialog) const;
  void used(bivhist* dialog);
  // The plot the user works in now: the one used last, else the first;
  // null with none. The image window's tools paint with its colour and
  // pen, and a new plot starts with its options.
  bivhist* current() const;
  // `to` takes the options of `from`: Density, the brush's shape and pen,
  // the colour, paint or erase, and the tool.
  void takeOptions(bivhist& to, const bivhist& from) const;
  // Each plot recolours the points of the pixels changed; with another
  // plot open, through a map of which of its points each pixel has.
  void marksChanged(const marksChange& change);
  // With two plots or more open, each window's title names the channels
  // it shows; a plot alone keeps the dialog's own title.
  void retitle();

private:
  // Kept only while another plot is open: a plot alone finds its points as
  // it always has.
  std::map<const bivhist*, pixelPoints> maps;
};

// The dialog's title for the channels its plot shows: "Bivariate
// histogram: red (channel 2) against nir (channel 3)", Y first, as one
// reads a plot; the bare title before any plot, or for a null dialog.
std::string plotTitle(const channelImage& image, const bivhist* dialog);

#endif
