// The demo's scripted timeline: a sample application, a sent label, each shipped style, a title in
// three scripts, a full-screen slide show, two programs with their icons, screenshots.
#pragma once

#include <string>
#include <vector>

namespace demo {

// Starts the timeline on the host's message loop; it posts WM_QUIT when done.
bool start(const std::string& outDir);
// The timeline for two monitors side by side with a label on each: an editor in front on the first,
// then a terminal on the second, and a screenshot of both labels.
bool startMonitors(const std::string& outDir);
// Destroys what the timeline created; false if any of its steps failed.
bool finish();
// Writes "x y width height" of the plug-in window (class "Vistrel") to path.
bool writeWindowRect(const std::string& path);
// Names of the style files in the host's styles directory, sorted, without ".style".
std::vector<std::string> shippedStyles();
// Whether the command line asks for the demo's full-screen sample: Duskwell.exe
// --full-screen-sample TITLE. It runs in a process of its own, since the host's own windows never
// count as full screen; the demo starts it.
bool isFullScreenSample(int argc, char** argv);
// Shows a captionless window titled title over the whole screen until it is closed, or for 30
// seconds at most; returns the process's exit code.
int runFullScreenSample(const char* title);

}  // namespace demo
