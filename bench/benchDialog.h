// A real dialog in a real window, on a synthetic image of clustered values,
// through the viewer's own host: what a user's machine does.
#ifndef BIVHIST_BENCH_BENCHDIALOG_H
#define BIVHIST_BENCH_BENCHDIALOG_H

class bivHistBox;
class bivhist;
class viewerIO;

// A square image of `side` x `side` pixels and three 8-bit channels.
viewerIO* benchImageIO(int side);
// The dialog, shown and mapped, with channels 0 and 1 computed.
bivhist* benchDialog(viewerIO* io);
// Waits until the X server has done everything asked of it.
void waitForServer();
// Puts the pointer at the `event`th place of a brush wiggled to and fro
// over the densest cluster of benchImageIO's image, 12 pixels either way.
void wiggleOverDensestCluster(bivHistBox* view, long event);

#endif
