// The DOS service tests' drive: the shared temporary folder as D:.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "support/TempDrive.hpp"

using DosFixture = support::TempDrive;
