// The picker's list and page: loading one directory's subdirectories into
// the picker's own list, drawing a page of them in the list window, and the
// bar, painted straight into video memory as the list screen's bar is.

#include "core/Entries.hpp"
#include "core/Records.hpp"
#include "core/Settings.hpp"
#include "core/TextUtil.hpp"
#include "picker/PickerState.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "scan/DirReader.hpp"
#include "scan/Sort.hpp"

PickerState Picker;

namespace {

constexpr uint8_t kEntryAttr = 0x03;
constexpr int kMarkColumn = 33;
constexpr int kNameLeft = 35;  // screen columns of an entry's Name
constexpr int kNameRight = 46;

// Keeps only the directory entries and tells whether one of them is "." or
// "..".
bool KeepDirectories() {
  bool dotSeen = false;
  ListNode* n = Picker.PickerHead;
  while (n != nullptr) {
    const PackedEntry& e = n->As<PackedEntry>();
    if (!IsDir(e)) {
      ListNode* gone = n;
      n = n->Next;
      DeleteNode(Picker.PickerHead, Picker.PickerTail, gone, kEntrySize);
      continue;
    }
    dotSeen = dotSeen || HasDot(e);
    n = n->Next;
  }
  return dotSeen;
}

// "." and ".." at the head of the list, or as its only entries.
void CompleteDots() {
  if (AddDotEntries(Picker.PickerHead, Picker.PickerTail) != 2) {
    ReaderFatal(kNotEnoughMemory);
  }
}

void KeepWindow() {}

void DrawEntry(ListNode* n, int row) {
  scr::GotoXY(1, row);
  scr::ClrEol();
  if (LongNames) {
    constexpr int kCells = kNameRight - kNameLeft + 1;
    const std::string name = ShownName(n->As<PackedEntry>(), dos::HostNames(Picker.PickerListPath));
    scr::WriteCharsAt(CutMiddle(name, kCells), kPickerTop + row - 1, kNameLeft, scr::TextAttr,
                      kCells);
    return;
  }
  scr::GotoXY(2, row);
  scr::WriteText(n->As<PackedEntry>().Name().View());
}

// The picker's window stays current while its box is open.
const PageLayout kPickerLayout{
    kPickerRows, kPickerTop, kNameLeft, kNameRight, kMarkColumn, kEntryAttr, KeepWindow, DrawEntry,
};

}  // namespace

int LoadPickerList(const std::string& path) {
  scr::GotoXY(1, 1);
  scr::WriteText("Loading . . .");
  InitList(Picker.PickerHead, Picker.PickerTail);
  Picker.PickerListPath = path;
  const int code = ReadSubdirs(Picker.PickerHead, Picker.PickerTail, path + "*.*", false);
  bool dotSeen = true;
  if (code == dos::kFileNotFound || code == dos::kNoMoreFiles) {
    dotSeen = KeepDirectories();
    (void)SortList(Picker.PickerHead, 'N', 1, &path);
    dotSeen = dotSeen || path.size() == 3;  // a drive root has no "." and ".."
  }
  // An unreadable directory keeps "." and ".." too, so the user can go up.
  if (Picker.PickerHead == nullptr || !dotSeen) {
    CompleteDots();
  }
  Picker.PickerCurrent = Picker.PickerHead;
  return code;
}

PagedList PickerPage() {
  return PagedList(kPickerLayout, Picker.PickerHead, Picker.PickerTail, Picker.PickerCurrent,
                   Picker.PickerTop, Picker.PickerBottom, Picker.PickerShown, Picker.PickerRow);
}
