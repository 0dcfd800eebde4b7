// The effect library under test, loaded once per test program from beside the program.
#pragma once

#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"

const PluginLibrary& TestLibrary();
