// The rename box: a single-line frame in light magenta over the list, the
// name field inside it. In the long-name view the box spans the screen and
// the host name is offered and taken exactly as typed. Otherwise the new
// name is taken upper-cased, as DOS names are;
// the platform refuses a name that is not a valid 8.3 file name, never
// replaces an existing file and renames the file only while its DOS name
// still names the file the list was read from (device, inode and exact
// modification time); a name that now names another file is refused as
// "Error 2 Opening".
#include "ops/Rename.hpp"

#include <algorithm>

#include "core/Entries.hpp"
#include "core/EntryList.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "screen/FrameBox.hpp"
#include "screen/LineEditor.hpp"
#include "screen/ListDisplay.hpp"
#include "screen/Prompt.hpp"
#include "screen/ScreenStack.hpp"
#include "screen/TextField.hpp"

namespace {

constexpr uint8_t kBoxAttr = 0x0D;
constexpr int kFieldWidth = 12;
constexpr uint8_t kFieldCol = 32;
constexpr uint8_t kFieldRow = 12;
constexpr uint8_t kExistsMask =
    dos::kReadOnly | dos::kHidden | dos::kSysFile | dos::kVolumeId | dos::kArchive;

// The entry's name as a DOS file name: base, ".", extension; a name without
// extension ends in ".".
std::string OldName(const DirEntry& e) {
  return BaseName(e) + "." + Extension(e);
}

// The Name field of an entry for a DOS file name: the base padded to 8, a
// blank and the extension padded to 3, as the directory reader builds it.
std::string EntryName(const std::string& name) {
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + " " + ext;
}

// A typed name as DOS takes it: the base cut to 8 characters and the
// extension to 3, and no final "." when there is no extension. "README." and
// "README" name the same file.
std::string DosForm(const std::string& typed) {
  const std::size_t dot = typed.find('.');
  std::string base = typed.substr(0, std::min<std::size_t>(dot, 8));
  if (dot == std::string::npos) {
    return base;
  }
  const std::string ext = typed.substr(dot + 1, 3);
  return ext.empty() ? base : base + "." + ext;
}

// The new name names a file of the listed directory: it holds no drive or
// directory part.
bool IsPlainName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

void DrawRenameBox() {
  scr::Window(1, 1, scr::kCols, scr::kRows);
  FrameBox(20, 10, 40, 5, kFrameSingle, kBoxAttr, false, true);
  scr::GotoXY(22, 12);
  scr::WriteText("Filename: ");
}

// The long-name view's box: the rename box widened over columns 1-80 as the
// copy prompt's is, its field as wide as the copy's destination field.
constexpr int kWideFieldCol = 13;
constexpr int kWideFieldCells = 64;

void DrawWideRenameBox() {
  scr::Window(1, 1, scr::kCols, scr::kRows);
  FrameBox(1, 10, 80, 5, kFrameSingle, kBoxAttr, false, true);
  scr::GotoXY(3, 12);
  scr::WriteText("Filename: ");
}

// A host name the rename may give: not empty, not "." or "..", no "/" or NUL.
bool IsHostName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Renames directory + old name to directory + new name (a DOS name, or with
// hostName an exact host name, whose DOS name then goes to *newDos); the
// report for the top row, or "" when the file has its new name. The name is
// checked against the file the listing kept for it before anything searches
// for it: a file swapped in under the name is refused without a search. Only
// a name that still names the listed file is looked for.
std::string RenameFile(const std::string& dir, const std::string& oldName,
                       const std::string& newName, bool hostName = false,
                       std::string* newDos = nullptr) {
  const std::string from = dir + DosForm(oldName);
  const std::string to = dir + newName;
  dos::FileId listed;
  const bool known = dos::ListedId(from, listed);
  (void)dos::DosError();
  if (!known || !dos::IsSameFile(from, listed)) {
    (void)dos::DosError();
    // Not found, or another file by that name (asked without a search).
    const uint8_t attr = dos::GetFileAttr(from);
    const bool missing = dos::DosError() != 0 || (attr & dos::kDirectory) != 0;
    const int code = missing ? 1 : dos::kFileNotFound;
    return "Error " + std::to_string(code) + " Opening " + dir + oldName;
  }
  if (!FileExists(dir + oldName)) {
    return "Error 1 Opening " + dir + oldName;
  }
  dos::File f;
  dos::Assign(f, from);
  if (dos::DosError() == 0) {
    if (hostName) {
      dos::RenameListedToHost(f, newName);
    } else {
      dos::RenameListed(f, to);
    }
  }
  const int code = dos::DosError();
  if (code == 0 && newDos != nullptr) {
    *newDos = std::string(JustName(f.Name));
  }
  if (code == dos::kFileNotFound) {
    return "Error " + std::to_string(code) + " Opening " + dir + oldName;
  }
  if (code != 0) {
    return "Error " + std::to_string(code) + " Renaming to " + to;
  }
  return {};
}

// F2 in the long-name view: the host name offered and taken exactly as typed.
void RenameByHostName(PackedEntry& listed, std::string directory) {
  if (!directory.empty() && directory.back() != ':' && directory.back() != '\\') {
    directory += '\\';
  }
  const DirEntry e = listed.Entry();
  const std::string oldName = OldName(e);
  const std::string oldHost = ShownName(e, dos::HostNames(directory));
  DrawWideRenameBox();
  std::string typed = oldHost;
  const std::size_t most = dos::HostNameMax(directory);
  for (;;) {
    (void)RunTextField(typed, kWideFieldCol, kFieldRow, kWideFieldCells, 0x70);  // F10 as Enter
    if (!IsHostName(typed)) {
      scr::Beep();
    } else if (most != 0 && typed.size() > most) {
      // Said with both lengths, and the name stays in the field to be
      // shortened (the key that clears the line is the field's first).
      ShowErrorLine("Name Too Long: " + std::to_string(typed.size()) +
                    " Bytes, This Folder Takes " + std::to_string(most) + " at Most");
    } else {
      break;
    }
  }
  HideCursor();
  if (typed == oldHost) {
    return;
  }
  std::string newDos;
  const std::string report = RenameFile(directory, oldName, typed, true, &newDos);
  if (!report.empty()) {
    ShowErrorLineChars(report);  // "Renaming to" names the typed host name
  } else {
    listed.SetName(ShortStr<12>(EntryName(newDos)));
  }
}

}  // namespace

bool FileExists(const std::string& path) {
  dos::SearchRec rec;
  dos::FindFirst(path, kExistsMask, rec);
  const bool found = dos::DosError() == 0;
  dos::FindClose(rec);
  return found;
}

void RenameEntry(ListNode* entry, std::string directory) {
  if (!PushScreen()) {
    return;
  }
  const DirEntry e = EntryOf(entry);
  if (IsDir(e)) {
    ShowErrorLine(kCannotRenameDir);
    PopScreen(true);
    return;
  }
  if (LongNames) {
    RenameByHostName(PackedOf(entry), directory);
    PopScreen(true);
    return;
  }
  DrawRenameBox();
  const std::string oldName = OldName(e);
  StartPrompt(Pad(oldName, kFieldWidth, false, ' '), CharRange('!', '~'));
  (void)RunPrompt(kFieldCol, kFieldRow);  // F10 renames as Enter does
  const std::string typed = UpperCase(TrimWhite(EditField));
  const std::string newName = IsPlainName(typed) ? DosForm(typed) : typed;
  if (newName == DosForm(oldName)) {
    PopScreen(true);
    return;
  }
  if (!directory.empty() && directory.back() != ':' && directory.back() != '\\') {
    directory += '\\';
  }
  const std::string report = IsPlainName(newName) ? RenameFile(directory, oldName, newName)
                                                  : "Error " + std::to_string(dos::kPathNotFound) +
                                                        " Renaming to " + directory + newName;
  if (!report.empty()) {
    ShowErrorLine(report);
  } else {
    PackedOf(entry).SetName(ShortStr<12>(EntryName(newName)));
  }
  PopScreen(true);
}
