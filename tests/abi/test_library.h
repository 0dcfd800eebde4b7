// The effect library under test, loaded once per test program from beside the program.
#pragma once

#include "xarphost/hosted_effect.h"
#include "xarphost/plugin_library.h"

const PluginLibrary& TestLibrary();
