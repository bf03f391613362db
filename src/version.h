// The program's version; the build and the package read it from here.
#pragma once

#define ZV_VERSION "1.0.0"
