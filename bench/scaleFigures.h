// The scale table's figures for one image: the times, each in Google
// Benchmark with its baseline in alternating rounds of the same run; and,
// in a process that does nothing but what a user does, the memory.
#ifndef BIVHIST_BENCH_SCALEFIGURES_H
#define BIVHIST_BENCH_SCALEFIGURES_H

#include <map>
#include <string>

class scaleSession;

typedef std::map<std::string, double> figureMap;

void timeFigures(scaleSession& session, int rounds, figureMap& figures);
void memoryFigures(scaleSession& session, figureMap& figures);

#endif
