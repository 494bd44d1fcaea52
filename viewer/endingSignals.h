// SIGINT, SIGTERM and SIGHUP, which ask the viewer to end: caught so that a
// save under way leaves no temporary behind and the marks not saved can be
// kept. The handler does only what is safe in one (it removes the save's
// temporary, stops the saves and writes a byte to a pipe); the event loop,
// woken by the pipe, calls `ended`, which is to end the process. A second
// signal before that ends it at once, as that signal does by default.
#ifndef BIVHIST_VIEWER_ENDINGSIGNALS_H
#define BIVHIST_VIEWER_ENDINGSIGNALS_H

// A signal that the viewer was started with ignored (SIGHUP under nohup,
// SIGINT in a background job) stays ignored.
void catchEndingSignals(void (*ended)(int signal, void* data), void* data);

// The signal caught; 0 while none is.
int endingSignal();

// "SIGTERM" for SIGTERM, as for the other two; "a signal" for any other.
const char* signalName(int signal);

#endif
