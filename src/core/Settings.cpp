// The settings: start values in SettingsState, set to their defaults again
// by SetDefaultSettings at start-up and then by the command-line parser.
#include "core/Settings.hpp"

#include <utility>

// Holds the program's shared settings and the small changes made to them, among them a walk
// through a semicolon-separated pattern list that FirstPattern starts and NextPattern advances.
SettingsState Settings;

void SetCurDir(std::string dir, std::string returnName) {
  Settings.CurDir = std::move(dir);
  Settings.ReturnName = std::move(returnName);
}

void TrimCurDir() {
  if (Settings.CurDir.size() > 3 && Settings.CurDir.back() == '\\') {
    Settings.CurDir.pop_back();
  }
}

std::string TakeReturnName() {
  // Reading also empties the name, so a second call returns an empty string.
  return std::exchange(Settings.ReturnName, std::string());
}

void ToggleFindOnReturn() {
  Settings.FindOnReturn = !Settings.FindOnReturn;
}

void ToggleLongNames() {
  Settings.LongNames = !Settings.LongNames;
}

void ToggleSortOrder() {
  Settings.SortOrder = Settings.SortOrder == 0 ? 1 : 0;
}

void SettleVerifyMode() {
  if (Settings.VerifyMode && Settings.CurPattern == "*.*") {
    Settings.VerifyMode = false;
  }
}

void FirstPattern() {
  Settings.RemainingPatterns = Settings.PatternList;
  // With an empty list CurPattern keeps its old value.
  if (!Settings.PatternList.empty()) {
    Settings.CurPattern = Settings.PatternList.substr(0, Settings.PatternList.find(';'));
  }
}

bool NextPattern() {
  std::string& rest = Settings.RemainingPatterns;
  const std::size_t semi = rest.find(';');
  if (semi == std::string::npos) {
    rest.clear();
    return false;
  }
  // The rest still begins with the current pattern: "*.c;*.h" becomes "*.h", and the next call
  // returns false, leaving CurPattern at "*.h".
  rest.erase(0, semi + 1);
  Settings.CurPattern = rest.substr(0, rest.find(';'));
  return true;
}
