// The picture the main view shows of the image: the image alone as the
// display shows its channels, whether the marks show over it, and what of
// it changed since the view last drew it. The view mixes the marks in as
// it draws, so that a change of transparency costs the pixels on the
// screen, not the image's.
#ifndef BIVHIST_VIEWER_IMAGEPICTURE_H
#define BIVHIST_VIEWER_IMAGEPICTURE_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/displayChoice.h"
#include "viewer/store/marksStore.h"

class imagePicture : public marksPainter {
public:
  std::vector<unsigned char> base;  // RGB of the image alone
  bool showOverlay;
  displayChoice displayed;  // what `base` shows of the image
  // The user's last choice, if any: a later stack of four or more channels
  // that has its channels is shown by it too.
  displayChoice chosen;
  bool userChose;
  // Why the last image opened is not shown as the user chose; "" when it is.
  std::string displayNote;
  unsigned displayVersion;  // counts the times every pixel of the picture may have changed
  // The pixels of the picture changed since the view last showed them:
  // everything when `allChanged`, else the rectangle (empty when right < left).
  bool allChanged;
  int changedLeft, changedTop, changedRight, changedBottom;

  // The picture of `image`, made by `threads`: both are the owner's, which
  // may change them.
  imagePicture(const channelImage& image, const unsigned& threads);

  // What the picture of the image `next` takes, made before the image
  // changes, so that running out of memory leaves the picture as it is.
  struct room {
    std::vector<unsigned char> base;
    displayChoice shown;
    std::string note;
  };
  room roomFor(const channelImage& next) const;
  // The image is the one `fresh` was made for: its picture, drawn whole next.
  void showImage(room& fresh);
  // Shows the image as the user chose; the next redisplay draws it whole.
  void setDisplay(const displayChoice& choice);
  // Every pixel may change: the next redisplay draws all the view shows.
  void forgetDisplay() { displayVersion++, allChanged = true; }
  // The view has shown every change so far.
  void takeChanges() { allChanged = false, changedRight = changedBottom = -1, changedLeft = changedTop = 0; }

  // The marks changed there, or anywhere: the picture is drawn again there.
  void marksChangedIn(int left, int top, int right, int bottom);
  void everyMarkChanged() { forgetDisplay(); }

private:
  const channelImage& image;
  const unsigned& threads;
  void makeBase();
  // The display for the image `next`: the user's choice where it applies,
  // else the image's own default, and in `note` why the choice does not.
  displayChoice displayFor(const channelImage& next, std::string& note) const;
};

#endif
