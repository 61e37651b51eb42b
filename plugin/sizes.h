// Sizes of the plug-in's fixed buffers, shared by every part.
#pragma once

const int TEXT_SIZE = 4096;   // texts and titles
const int PATH_SIZE = 260;    // file paths
const int FACE_SIZE = 256;    // font face names
const int NAME_SIZE = 256;    // a window class's name or a program's file name
