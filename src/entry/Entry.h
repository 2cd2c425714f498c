// The body of the exported entry, callable inside the library and by tests.
#pragma once

#include "mervane/mervane.h"

int RunMervane(int productType, int subtype, MessageCallback callback, const char* topologyFile,
               const char* resourceFile, const char* outputFile);
