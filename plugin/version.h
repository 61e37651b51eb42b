// The plug-in's name and version, in one place: the About box, pluginInfo, the version resource
// and the release archive's name (read by tools/version.sh) all take them from here.
#pragma once

// A release bumps these. The version reads major "." minor patch ("1.02"), one digit each after
// the point, so the numbers and the string cannot disagree.
#define VISTREL_VERSION_MAJOR 1
#define VISTREL_VERSION_MINOR 0
#define VISTREL_VERSION_PATCH 2

#if VISTREL_VERSION_MINOR > 9 || VISTREL_VERSION_PATCH > 9
#error "the minor and patch numbers are one digit each"
#endif

#define VISTREL_STRINGIFY_(x) #x
#define VISTREL_STRINGIFY(x) VISTREL_STRINGIFY_(x)

#define VISTREL_NAME "Vistrel"
#define VISTREL_VERSION                                                                            \
    VISTREL_STRINGIFY(VISTREL_VERSION_MAJOR) "." VISTREL_STRINGIFY(VISTREL_VERSION_MINOR)          \
        VISTREL_STRINGIFY(VISTREL_VERSION_PATCH)
#define VISTREL_TITLE VISTREL_NAME " " VISTREL_VERSION
#define VISTREL_AUTHORS "The Vistrel developers"
#define VISTREL_COPYRIGHT "Copyright (c) 2026 " VISTREL_AUTHORS ". MIT licence, see LICENSE."
#define VISTREL_DESCRIPTION "Duskwell plug-in showing the active window's title"
