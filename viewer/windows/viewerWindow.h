// The viewer's main window: the menus, the image with its marks, and a
// status line that shows the pixel under the pointer.
#ifndef BIVHIST_VIEWER_VIEWERWINDOW_H
#define BIVHIST_VIEWER_VIEWERWINDOW_H

#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

#include "host/preferences.h"
#include "viewer/windows/plotFigures.h"
#include "viewer/store/mapPlace.h"

class Fl_Box;
class Fl_Menu_Bar;
class bivhist;
class busyWork;
class displayChooser;
class dialogWindow;
class imageView;
class linkedPlots;
class newChannelPanel;
class classifyPanel;
class planeSliders;
class statisticsPanel;
class subdatasetChooser;
class viewerIO;

class viewerWindow : public Fl_Double_Window {
public:
  viewerIO* io;
  preferences* prefs;
  Fl_Menu_Bar* menu;
  imageView* view;
  planeSliders* planes;  // under the image of a stack, hidden for others
  Fl_Box* status;
  busyWork* busy;  // the long steps' progress, over the status line's right
  bivhist* dialog;  // built once the window is shown
  // Every plot open, the first dialog's among them; those opened by New
  // plot are deleted as they close.
  linkedPlots* plots;
  // The dialog whose Compute runs, which a missing channel is named by.
  bivhist* computing;
  displayChooser* displayPanel;  // built when first asked for
  statisticsPanel* statistics;   // built when first asked for
  newChannelPanel* newChannel;   // built when first asked for
  classifyPanel* classifier;     // built when first asked for
  plotFigures plotOverlay;       // what is drawn over the dialog's plot
  subdatasetChooser* subdatasets;  // built when a file first offers some
  std::string imageName;  // the file's path (the first of several), or "demo image"
  std::string statusText;
  // Where the image's pixels lie on the map, made again when its
  // georeferencing changes.
  mapPlace place;
  // How a failure is told: a modal alert, unless a test listens instead.
  void (*alert)(const char* message);
  // How the user is asked: as fl_choice asks, the number of the button
  // pressed (0 for b0, which Escape presses too), unless a test answers.
  int (*ask)(const char* question, const char* b0, const char* b1, const char* b2);
  // A CSV of more bytes than this is written only once the user agrees.
  double largeCsvBytes;
  // The file the save chooser gives for the marks; "" when it is cancelled.
  // Null: the save chooser is asked.
  std::string (*chooseMarksFile)();

  viewerWindow(viewerIO* source, preferences* preferences, const std::string& name);
  ~viewerWindow();

  // Builds the dialog and opens it beside this window.
  void openDialog();
  // Opens one more dialog on the image, of its own channels, zoom, options
  // and brush, marking the same overlay; it goes when it closes.
  bivhist* newPlot();
  // Computes `which` as its Compute button does, and titles its window
  // by the channels plotted.
  void computeIn(bivhist* which);
  // A plot opened by newPlot that has closed, let go.
  void plotClosed(dialogWindow* window);
  // The dialog's channel fields set (a negative channel leaves its field as
  // it is) and the plot computed, as the Compute button does it; the status
  // line keeps the image's notes after the plot's count.
  void computePlot(int xChannel, int yChannel);
  // Opens the panel that chooses the channels shown and their stretch.
  void openDisplayPanel();
  // Opens the table of each class's statistics.
  void openStatistics();
  // Opens the window that adds a channel worked out from the others.
  void openNewChannelPanel();
  void openClassifyPanel();
  // The class layer, or how it shows, changed: the picture and the figures again.
  void classesChanged();
  void toggleClassLayer();
  bool saveClassesAs();
  // Shows a channel just added wherever channels are listed.
  void channelAdded(const char* report);
  // Writes the statistics as CSV; on failure nothing is written and the
  // user is told why.
  void exportStatistics(const char* path);
  // Writes the colocalization of the plotted pair (with the thresholds the
  // statistics window chose) and the class signatures as CSV, as above.
  void exportFigures(const char* path);
  bool writeFigures(const char* path, std::string& error);
  // Replaces the image; on failure keeps what is open and tells the user.
  // Marks not saved are first saved or let go as the user says.
  bool openImage(const char* path);
  // Files of one size as one image, their channels one after another; the
  // first one's path is the image's name. With `subdataset`, the one file's
  // subdataset of that name.
  bool openImages(const std::vector<std::string>& paths, const char* subdataset = 0);
  // What File > Open does with the files chosen: one file of several
  // subdatasets lists them to choose from, and the one chosen opens then
  // (false now: nothing has opened yet); else as openImages.
  bool openChosenFiles(const std::vector<std::string>& paths);
  // False when the save failed: the user is told why.
  bool saveMarks(const char* path);
  // Saves the marks to a file the user chooses; false when none is chosen
  // or the save failed.
  bool saveMarksAs();
  // Whether the marks may go before `doing` ("quitting"): true when they
  // are as last saved or opened, else as the user answers Save, Discard or
  // Cancel, a save that does not happen being a Cancel.
  bool marksMayGo(const char* doing);
  // The marks from a mask saved for this image, as one undoable step; on
  // failure the marks stay as they are and the user is told why.
  bool openMarks(const char* path);
  // The strokes that made the marks, in value space, to a selection file;
  // false, the user told why, when the marks are none or not from strokes.
  bool saveSelection(const char* path);
  // Marks this image's pixels by a selection file, over the marks, as one
  // undoable step; false, nothing changed and the user told why, on failure.
  bool applySelection(const char* path);
  // Writes the plot as the dialog shows it to a PNG; on failure nothing is
  // written and the user is told why.
  void exportPlot(const char* path, bivhist* which = 0);  // the first dialog's by default
  void clearMarks();
  void undoStroke();
  // Offers the marks that a signal kept for this image when it ended the
  // viewer (recoveredMarks.h): taken, they are the marks and not yet saved;
  // discarded, they are gone; the file goes with either answer. "Later"
  // keeps it for the next open.
  void offerRecoveredMarks();
  // Ends the viewer as `signal` asked, with the status 128 + signal, once
  // the marks not saved are kept and standard error says where.
  void endBySignal(int signal);

  void setStatus(const char* text);
  // The sliders shown for a stack, at its first plane, and hidden for
  // any other image, the image taking their room.
  void showPlanes();
  // Shows the stack's plane `plane` and names it in the status line.
  void choosePlane(int plane);
  // "W x H pixels, N channels." and what to do next.
  void greet();
  // The pixel's values, its mark, and where it lies on the map.
  void showPixel(int pixel);
  // Where the centre of the pixel at column x, row y lies on the map, as
  // mapPlace tells it; "" for an image that is not georeferenced.
  std::string mapText(int x, int y);
  void describeChannels();  // in every dialog
  void describeChannels(bivhist* which);
  // The pixels marked in each colour and their share of the image.
  void describeMarks();
  // Names the X (0) or Y (1) channel that does not exist by the text typed
  // in the dialog, or by its number without one.
  void reportMissingChannel(int axis, int channel);
  // Shows the overlay as it now stands, in the image and in the plot.
  void redisplay(bool recomputePlot);
  // The event loop, until the last window closes. Whatever runs out of
  // memory on the way (a compute of a large image, an image opened beside
  // another) is abandoned with a message, and the viewer goes on.
  int run();
  void outOfMemory();
};

// A failure told in a modal window titled bivhist-viewer, every character
// of `message` as it is.
void alertUser(const char* message);

// The size a window for an image of w x h wants: the image whole if it fits,
// within limits that keep the menus and the status line usable.
void preferredWindowSize(int w, int h, int& windowW, int& windowH);

// A window's place on the screen, or the screen's work area.
struct windowBox {
  int x, y, w, h;
};

// Where the image window opens in the screen's work area: as
// preferredWindowSize wants it but within the area, below the title bar a
// window manager adds, and narrower where that leaves room beside it for a
// dialog dialogW pixels wide.
windowBox imageWindowPlace(int imageW, int imageH, int dialogW, windowBox area);
// Where the dialog opens: beside the image window where it fits in the
// work area, else over the image window's right part.
windowBox dialogPlace(windowBox imageWindow, int dialogW, int dialogH, windowBox area);

// A file beside the image, named after it with `ending` for its extension
// ("/data/cells.tif" and "-plot.png" give "/data/cells-plot.png"); a name
// without a folder is in the current one.
std::string fileBesideImage(const std::string& imageName, const char* ending);
// What the user is asked before a save to `path` replaces a file: the
// file, or the file that the link `path` leads to, by name; "" when the save
// replaces nothing (or will refuse the link).
std::string replaceQuestion(const std::string& path);
// Where an exported plot is proposed: "/data/cells-plot.png".
std::string plotFileFor(const std::string& imageName);
// Where the marks are proposed: "/data/cells-marks.tif".
std::string marksFileFor(const std::string& imageName);
// Where the statistics are proposed: "/data/cells-statistics.csv".
std::string statisticsFileFor(const std::string& imageName);
// Where the colocalization and signatures are: "/data/cells-figures.csv".
std::string figuresFileFor(const std::string& imageName);

// "Red 3,323 (2.7 %)": a colour's count of pixels and its share of `total`,
// the pixels with data.
std::string markCountText(const char* colour, size_t count, size_t total);

#endif
