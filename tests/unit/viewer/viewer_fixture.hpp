// The viewer tests' fixtures live in ViewerFixture.hpp.
#pragma once

#include "ViewerFixture.hpp"
