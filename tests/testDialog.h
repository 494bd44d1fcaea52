// A dialog built the way a host builds it, with a viewport at (0, 0, 400, 400)
// so that the zoom examples read as they are usually worked out.
#ifndef BIVHIST_TESTS_TESTDIALOG_H
#define BIVHIST_TESTS_TESTDIALOG_H

#include "dialog/bivhist.h"

bivhist* makeTestDialog();
// Deletes the window (and with it every view still in the scroll group),
// then the dialog.
void destroyTestDialog(bivhist* bh);
// Shows the window and waits until it is mapped, so drawing and events are real.
void showAndWait(bivhist* bh);

#endif
