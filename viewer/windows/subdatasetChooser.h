// The object behind the window that lists a file's subdatasets (a NetCDF
// file's variables, a Sentinel-2 product's resolutions) by their short
// names and GDAL's descriptions, and opens the one chosen.
#ifndef BIVHIST_VIEWER_SUBDATASETCHOOSER_H
#define BIVHIST_VIEWER_SUBDATASETCHOOSER_H

#include <string>
#include <vector>

#include "viewer/files/imageFiles.h"

class Fl_Box;
class Fl_Browser;
class Fl_Button;
class Fl_Return_Button;
class Fl_Window;

class subdatasetChooser {
public:
  Fl_Window* window;
  Fl_Box* fileBox;
  Fl_Browser* list;
  Fl_Return_Button* openButton;
  Fl_Button* cancelButton;
  std::string path;
  std::vector<subdatasetEntry> entries;
  // Told the file and the short name chosen, once the window has closed;
  // nothing is told on Cancel.
  void (*chosen)(const char* path, const char* shortName, void* data);
  void* chosenData;

  subdatasetChooser();
  // Shows the window listing `offered`, the first one selected.
  void offer(const std::string& file, const std::vector<subdatasetEntry>& offered);
  // Closes the window and opens the subdataset selected, if one is.
  void choose();
  void cancel();
  // The line of the list selected, from 1; 0 when none.
  int selected() const;
};

void subdatasetlist_cb(Fl_Browser* list, subdatasetChooser* chooser);
void subdatasetopen_cb(Fl_Return_Button* button, subdatasetChooser* chooser);

#endif
