// The settings: start values in SettingsState, set to their defaults again
// by SetDefaultSettings at start-up and then by the command-line parser.
#include "core/Settings.hpp"

SettingsState Settings;
