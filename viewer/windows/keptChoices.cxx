/*
 * Carries the plot and display choices from one run to the next through a preferences file.
 * openUserPreferences sets a damaged file aside before FLTK parses it; read then takes the stored
 * values that pass their checks, and the two giveTo methods hand them to the picture and the
 * dialog. takeFrom gathers the current state back, and has to run before write for the file to
 * follow it.
 */
#include "viewer/windows/keptChoices.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Valuator.H>

#include "dialog/bivhist.h"
#include "viewer/store/viewerIO.h"

namespace {

const double widestPen = 200;  // the pen roller's bound in the dialog's design
const int colours = 6;         // the items of its colour menu
// More channels than any image the viewer can hold names no channel.
const int mostChannels = 1 << 24;

// The fallback serves for a missing key and for a stored number that is neither 0 nor 1, so a 2 is
// not taken as true.
bool readFlag(Fl_Preferences& from, const char* key, bool fallback) {
  int value;
  from.get(key, value, fallback ? 1 : 0);
  return value == 0 || value == 1 ? value == 1 : fallback;
}

// The fallback is not held to the range, so a caller can pass one outside it to recognise a
// missing or bad value.
int readInt(Fl_Preferences& from, const char* key, int fallback, int lowest, int highest) {
  int value;
  from.get(key, value, fallback);
  return value >= lowest && value <= highest ? value : fallback;
}

}  // namespace

keptChoices::keptChoices()
    : density(false), roundBrush(false), noGaps(false), penWidth(8), colour(0),
      displayChosen(false) {}

void keptChoices::read(Fl_Preferences& from) {
  Fl_Preferences plot(from, "plot");
  density = readFlag(plot, "density", density);
  roundBrush = readFlag(plot, "roundBrush", roundBrush);
  noGaps = readFlag(plot, "noGaps", noGaps);
  // A width out of range leaves the present one; 7.6 becomes 7.
  double pen;
  plot.get("penWidth", pen, penWidth);
  // A whole number of pixels, as the pen's box takes it.
  if (pen >= 0 && pen <= widestPen) penWidth = floor(pen);
  colour = readInt(plot, "colour", colour, 0, colours - 1);

  Fl_Preferences shown(from, "display");
  // Built apart and taken whole: one missing or bad channel reads as -1, and the earlier display
  // choice then stands.
  displayChoice chosen;
  bool valid = readFlag(shown, "chosen", false);
  chosen.grey = readFlag(shown, "grey", false);
  chosen.stretch = readFlag(shown, "stretch", true);
  for (int row = 0; row < 3; row++) {
    chosen.channels[row] = readInt(shown, Fl_Preferences::Name("channel%d", row), -1, 0,
                                   mostChannels);
    valid = valid && chosen.channels[row] >= 0;
  }
  if (!valid) return;
  displayChosen = true;
  display = chosen;
}

void keptChoices::write(Fl_Preferences& to) const {
  Fl_Preferences plot(to, "plot");
  plot.set("density", density);
  plot.set("roundBrush", roundBrush);
  plot.set("noGaps", noGaps);
  plot.set("penWidth", penWidth);
  plot.set("colour", colour);
  Fl_Preferences shown(to, "display");
  shown.set("chosen", displayChosen);
  // Older display entries may stay in the file, but read ignores them while the flag is 0.
  if (!displayChosen) return;
  shown.set("grey", display.grey);
  shown.set("stretch", display.stretch);
  for (int row = 0; row < 3; row++)
    shown.set(Fl_Preferences::Name("channel%d", row), display.channels[row]);
}

void keptChoices::giveTo(viewerIO& io) const {
  if (!displayChosen) return;
  io.picture.chosen = display;
  io.picture.userChose = true;
}

// Setting a widget's value does not run its callback, so the pen's box and roller are each set
// here.
void keptChoices::giveTo(bivhist& dialog) const {
  if (dialog.roundBrushButton) dialog.roundBrushButton->value(roundBrush);
  if (dialog.noGapsButton) dialog.noGapsButton->value(noGaps);
  if (dialog.densityButton) {
    dialog.densityButton->value(density);
    dialog.densityButton->do_callback();  // which shows the shading's colour bar with it
  }
  if (dialog.penWidthOutput) dialog.penWidthOutput->value(penWidth);
  if (dialog.penWidthRoller) dialog.penWidthRoller->value(penWidth);
  if (dialog.colourChoice) dialog.colourChoice->value(colour);
}

void keptChoices::takeFrom(const viewerIO& io, const bivhist& dialog) {
  // A dialog without a widget keeps what was read for it.
  if (dialog.roundBrushButton) roundBrush = dialog.roundBrushButton->value();
  if (dialog.noGapsButton) noGaps = dialog.noGapsButton->value();
  if (dialog.densityButton) density = dialog.densityButton->value();
  if (dialog.penWidthOutput) penWidth = dialog.penWidthOutput->value();
  // A menu with nothing selected gives -1, which must not replace the kept colour.
  if (dialog.colourChoice && dialog.colourChoice->value() >= 0) colour = dialog.colourChoice->value();
  displayChosen = io.picture.userChose;
  display = io.picture.chosen;
}

// Passes a file whose group lines, after the first line, name "." or a path starting with "./":
// "[./plot]" passes, "[plot]" does not. A file that cannot be opened passes too.
bool preferencesFileSound(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return true;
  // In the pieces FLTK reads it in, whose first byte says what each is.
  char piece[1024];
  bool sound = true;
  if (fgets(piece, sizeof piece, f)) {
    while (sound && fgets(piece, sizeof piece, f)) {
      if (piece[0] != '[') continue;
      piece[1 + strcspn(piece + 1, "]\n\r")] = 0;
      sound = !strcmp(piece + 1, ".") || !strncmp(piece + 1, "./", 2);
    }
  }
  fclose(f);
  return sound;
}

// Returns null without a home folder or when a damaged file cannot be moved; otherwise the caller
// owns the result.
Fl_Preferences* openUserPreferences() {
  const char* home = getenv("HOME");
  if (!home || !*home) return 0;
  const std::string folder = std::string(home) + "/.fltk/bivhist";
  const std::string file = folder + "/bivhist-viewer.prefs";
  if (!preferencesFileSound(file.c_str())) {
    const std::string aside = file + ".damaged";
    if (rename(file.c_str(), aside.c_str()) != 0) {
      fprintf(stderr, "bivhist-viewer: the preferences file '%s' is damaged, and cannot be "
              "set aside: the choices of the last run are not kept\n", file.c_str());
      return 0;
    }
    fprintf(stderr, "bivhist-viewer: the preferences file '%s' is damaged: it is set aside as "
            "'%s', and the choices start afresh\n", file.c_str(), aside.c_str());
  }
  // FLTK adds ".prefs" to the application name within the folder, so these arguments must lead to
  // the same path as the file checked above.
  return new Fl_Preferences(folder.c_str(), "bivhist", "bivhist-viewer");
}
