// The settings: start values here, set to their defaults again by
// SetDefaultSettings at start-up and then by the command-line parser.
#include "core/Settings.hpp"

std::string CurDir;
std::string CurPattern;
std::string PatternList;
std::string RemainingPatterns;
std::string CompareDate;
int CompareCentury = 0;
bool OnOrAfter = false;
bool SubdirsMode = false;
bool VerifyMode = false;
bool FindOnReturn = false;
bool SortOnLoad = false;
char SortKey = 'N';
uint8_t SortOrder = 1;
bool LongNames = false;
std::string ReturnName;
ListOutput Output = ListOutput::kScreen;
