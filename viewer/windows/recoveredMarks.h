// The marks that were not saved when a signal ended the viewer, kept as a
// mask for the next time the image is opened: beside the image, or in the
// user's state folder when the image's folder cannot be written.
#ifndef BIVHIST_VIEWER_RECOVEREDMARKS_H
#define BIVHIST_VIEWER_RECOVEREDMARKS_H

#include <string>

class viewerIO;

// "/data/cells-recovered-marks.tif" for "/data/cells.tif".
std::string recoveryBesideImage(const std::string& imageName);
// "STATE/bivhist-viewer/cells-HASH-recovered-marks.tif", where STATE is
// $XDG_STATE_HOME, else ~/.local/state, and HASH tells apart images of the
// same name in different folders.
std::string recoveryInStateFolder(const std::string& imageName);

// Writes the marks to the first of those two places that takes them: the
// line that tells the user where they are, or why they could not be kept.
std::string keepUnsavedMarks(viewerIO& io, const std::string& imageName);

// The marks kept for the image in one of those places; "" when none are.
std::string recoveredMarksFor(const std::string& imageName);

#endif
