// The choices the viewer keeps from one run to the next in the user's FLTK
// preferences: the dialog's brush options, pen and colour, Density, and
// what the image shows. The marks and the image are the user's files, and
// are never kept here.
#ifndef BIVHIST_VIEWER_KEPTCHOICES_H
#define BIVHIST_VIEWER_KEPTCHOICES_H

#include "viewer/store/displayChoice.h"

class Fl_Preferences;
class bivhist;
class viewerIO;

class keptChoices {
public:
  bool density, roundBrush, noGaps;
  double penWidth;
  int colour;  // the item of the dialog's colour menu
  bool displayChosen;  // whether the user chose what the image shows
  displayChoice display;  // the channels and whether stretched; the ranges are each image's

  // As the viewer starts without any: the dialog's own defaults.
  keptChoices();
  // What the file lacks, or holds out of bounds (it may have been edited,
  // or written by another version), keeps its default.
  void read(Fl_Preferences& from);
  void write(Fl_Preferences& to) const;

  // The display choice, for the image opened next.
  void giveTo(viewerIO& io) const;
  // Into the dialog just built, before any plot.
  void giveTo(bivhist& dialog) const;
  void takeFrom(const viewerIO& io, const bivhist& dialog);
};

// The user's preferences file, $HOME/.fltk/bivhist/bivhist-viewer.prefs
// where FLTK keeps every program's; null without a home. FLTK 1.3 ends
// the program on a file with a group it cannot place (a line "[plot]"
// rather than "[./plot]", as a hand's edit leaves it): such a file is set
// aside beside itself as .damaged, said on standard error, and the choices
// start afresh.
Fl_Preferences* openUserPreferences();
// Whether FLTK can read the preferences file at `path`; a file that cannot
// be opened is read as none.
bool preferencesFileSound(const char* path);

#endif
