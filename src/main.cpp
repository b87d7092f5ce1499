/*
 * Passes the command line to AgeListMain and returns its result.
 */
#include "app/AgeList.hpp"

int main(int argc, char** argv) {
  return AgeListMain(argc, argv);
}
