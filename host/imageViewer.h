// The host's main display, as far as the module asks anything of it.
#ifndef BIVHIST_HOST_IMAGEVIEWER_H
#define BIVHIST_HOST_IMAGEVIEWER_H

class imageViewer {
public:
  virtual ~imageViewer();
  // Redisplay the current image, overlay included, with the transparency
  // now in fileprefs.
  virtual void displayCurrentImage() = 0;
};

#endif
