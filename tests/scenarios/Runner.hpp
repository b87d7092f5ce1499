// Running a scenario: the fixture directory, then the program in a forked
// child on the headless backend, with the screen, exit code and standard
// output collected by the parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scenario.hpp"

namespace scn {

struct Outcome {
  bool Ran = false;  // false: the run itself failed (see Error)
  std::string Error;
  bool Ended = false;             // the program ended by itself (else: waited for a key)
  int ExitCode = -1;              // when Ended
  uint8_t Video[4000] = {};       // the screen as captured
  std::vector<std::string> Rows;  // what each row shows, as UTF-8 (scr::ScreenRow)
  std::string Stdout;
  std::string Stderr;
  std::string CheckFailure;  // output of the check lines when they failed
};

// Runs the scenario with its own fixture; the fixture is removed afterwards.
Outcome Run(const Scenario& s);

}  // namespace scn
