// Kept for tests written before the rename: the fixture is DosFixture.hpp.
#pragma once

#include "DosFixture.hpp"
