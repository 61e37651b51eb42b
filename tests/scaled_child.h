// How the scaling tests run their checks in a process of its own: Wine reads the display's DPI
// once, as a process starts, so a host at another DPI must be started after the setting changed.
#pragma once

// Set in the child's environment: the DPI the child runs at, and the name of an event it sets
// once it has started (and read the DPI), so that the setting can be put back at once.
const char SCALED_DPI_VARIABLE[] = "VISTREL_SCALED_DPI";
const char SCALED_STARTED_VARIABLE[] = "VISTREL_SCALED_STARTED";
// The test suite that runs only in such a child.
const char SCALED_CHILD_SUITE[] = "ScaledHost";
