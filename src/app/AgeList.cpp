// The main body: platform and subsystem start-up, the banner, the command
// line, one read of CurDir per pattern, the date filter, the list screen.
// Failures before the list screen print one console line and end at once.
// With --print or --print0 there is no banner and no screen: the list's
// paths go to standard output and every message to standard error.
#include "app/AgeList.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "app/ListPaths.hpp"
#include "core/CommandLine.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "loop/ListScreen.hpp"
#include "picker/PickerState.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "scan/DateFilter.hpp"
#include "scan/DirReader.hpp"
#include "scan/SortEngine.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/ScreenStack.hpp"
#include "shell/SwapEngine.hpp"
#include "viewer/ViewerFrame.hpp"

namespace {

// Every subsystem's state in one place: each struct is written only by its
// owner (the architecture page's state table names the writers), and each is
// made here, with its members' start values, before anything runs.
void MakeState() {
  Settings = SettingsState{};        // core: the command line's results and the toggles
  EntryList = EntryListState{};      // core: the main list, its page and the /V cache
  SortSeams = SortSeamsState{};      // scan: the sort's test seams, off
  ScreenStack = ScreenStackState{};  // screen: the saved screens and the adapter type
  ListPage = ListPageState{};        // screen: the list page's cursor shapes and search text
  Editor = LineEditorState{};        // screen: the line editor's field and modes
  Picker = PickerState{};            // picker: its list, page and bar
  viewer::ViewedFile = viewer::ViewedFileState{};  // viewer: the file shown
  Swap = SwapState{};                              // shell: the swap engine's settings and result
  // The viewer's BrowserKeyTable is made by its definition alone: its
  // processor points at its own bytes.
}

void InitSubsystems(int argc, char** argv) {
  MakeState();
  dos::InitMemory();
  dos::SetCommandLine(argc, argv);
  InitScreenStack();
  InitLineEditor();
  InitCursorShapes();
  InitList(ListHead, ListTail);
  InitList(DirHead, DirTail);
}

std::vector<std::string> Parameters() {
  std::vector<std::string> params;
  for (int i = 1; i <= dos::ParamCount(); ++i) {
    params.push_back(dos::ParamStr(i));
  }
  return params;
}

// Reads CurDir once per pattern into the main list.
void ReadPatterns() {
  do {
    std::string pattern = CurDir + CurPattern;
    ReadDirectory(ListHead, ListTail, ListCurrent, pattern, SubdirsMode, PatternList.empty(), true);
  } while (NextPattern());
}

// The end that parsing asked for. A refusal while the list goes to another
// program is a usage error: its lines (blank ones left out) go to standard
// error and the code is 2.
int EndOfParsing(const ParseOutcome& outcome) {
  const bool forScript = Output != ListOutput::kScreen;
  if (outcome.StandardError || (forScript && outcome.Refusal)) {
    std::fflush(stdout);
    for (const std::string& line : outcome.Lines) {
      if (!line.empty() || !forScript) {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
    return forScript && outcome.Refusal ? 2 : outcome.ExitCode;
  }
  if (outcome.ClearScreen) {
    scr::ClrScr();
  }
  for (const std::string& line : outcome.Lines) {
    scr::WriteLine(line);
  }
  return outcome.ExitCode;
}

}  // namespace

int StartUp(int argc, char** argv) {
  InitSubsystems(argc, argv);
  const std::vector<std::string> params = Parameters();
  TakeOutputOption(params);
  if (Output == ListOutput::kScreen) {
    scr::WriteLine(std::string(kBanner) + kVersion);
  }
  SetDefaultSettings();
  scr::SetBreakCheck(false);
  const ParseOutcome outcome = ParseParameters(params);
  if (outcome.ExitCode >= 0) {
    return EndOfParsing(outcome);
  }
  if (Output != ListOutput::kScreen) {
    // From here on every message is about a failed run, and standard
    // output carries only the list.
    scr::ConsoleToStandardError();
  }
  ReadPatterns();
  SettleVerifyMode();
  FilterByDate();
  if (VerifyMode) {
    InitList(ListHead, ListTail);
    ReloadList();
  }
  return -1;
}

int AgeListMain(int argc, char** argv) {
  const int code = StartUp(argc, argv);
  if (code >= 0) {
    // The text was the whole run (the usage, the version): when standard
    // output could not take it (a full disk), the run failed.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::fputs("agelist: cannot write to standard output\n", stderr);
      return code != 0 ? code : 1;
    }
    return code;
  }
  if (Output != ListOutput::kScreen) {
    return WriteListPaths();
  }
  RunListScreen();
  return 0;
}
