// The picker's list and page: loading one directory's subdirectories into
// the picker's own list, drawing a page of them in the list window, and the
// bar, painted straight into video memory as the list screen's bar is.
#include <cstring>

#include "core/Records.hpp"
#include "picker/Picker.hpp"
#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "scan/DirReader.hpp"
#include "scan/Sort.hpp"

ListNode* PickerHead = nullptr;
ListNode* PickerTail = nullptr;
ListNode* PickerCurrent = nullptr;
ListNode* PickerTop = nullptr;
ListNode* PickerBottom = nullptr;
uint8_t PickerShown = 1;
uint8_t PickerRow = 1;
ListNode* PickerDrawn = nullptr;
std::string PickerSavedPath;

namespace {

constexpr uint8_t kEntryAttr = 0x03;
constexpr uint8_t kBarAttr = 0x70;
constexpr uint8_t kFrameAttr = 0x05;
constexpr int kMarkColumn = 33;
constexpr int kNameLeft = 35;  // screen columns of an entry's Name
constexpr int kNameRight = 46;

bool HasDot(const DirEntry& e) {
  return std::memchr(e.Name.Ch, '.', e.Name.Len) != nullptr;
}

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  uint8_t* cell = scr::VideoMemory + (row - 1) * scr::kCols * 2 + (col - 1) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void PutMark(int row, bool shown, uint8_t arrow) {
  PutCell(row, kMarkColumn, shown ? arrow : ' ', shown ? kBarAttr : kFrameAttr);
}

// Keeps only the directory entries and tells whether one of them is "." or
// "..".
bool KeepDirectories() {
  bool dotSeen = false;
  ListNode* n = PickerHead;
  while (n != nullptr) {
    const DirEntry& e = n->As<DirEntry>();
    if ((e.Attr & dos::kDirectory) == 0) {
      ListNode* gone = n;
      n = n->Next;
      DeleteNode(PickerHead, PickerTail, gone, kEntrySize);
      continue;
    }
    dotSeen = dotSeen || HasDot(e);
    n = n->Next;
  }
  return dotSeen;
}

// "." and ".." at the head of the list, or as its only entries.
void AddDotEntries() {
  DirEntry dot = DotEntry(false);
  if (PickerHead == nullptr) {
    AppendNode(PickerHead, PickerTail, &dot, kEntrySize);
    dot.Name.Ch[1] = '.';
    if (ListOk) {
      AppendNode(PickerHead, PickerTail, &dot, kEntrySize);
    }
  } else {
    InsertFirst(PickerHead, PickerTail, &dot, kEntrySize);
    dot.Name.Ch[1] = '.';
    ListNode* first = PickerHead;
    if (ListOk) {
      InsertAfter(PickerTail, first, &dot, kEntrySize);
    }
  }
  if (!ListOk) {
    ReaderFatal(kNotEnoughMemory);
  }
}

}  // namespace

int LoadPickerList(const std::string& path) {
  scr::GotoXY(1, 1);
  scr::WriteText("Loading . . .");
  InitList(PickerHead, PickerTail);
  ReadSubdirs(PickerHead, PickerTail, path + "*.*", false);
  const int code = ReadCompletion;
  bool dotSeen = true;
  if (code == dos::kFileNotFound || code == dos::kNoMoreFiles) {
    dotSeen = KeepDirectories();
    (void)SortList(PickerHead, 'N', 1);
    dotSeen = dotSeen || path.size() == 3;  // a drive root has no "." and ".."
  }
  // An unreadable directory keeps "." and ".." too, so the user can go up.
  if (PickerHead == nullptr || !dotSeen) {
    AddDotEntries();
  }
  PickerCurrent = PickerHead;
  return code;
}

void DrawPickerPage() {
  ListNode* n = PickerTop;
  for (int row = 1; row <= kPickerRows && n != nullptr; ++row, n = n->Next) {
    PickerBottom = n;
    scr::GotoXY(1, row);
    scr::ClrEol();
    scr::GotoXY(2, row);
    scr::WriteText(n->As<DirEntry>().Name.View());
    PickerShown = static_cast<uint8_t>(row);
  }
  scr::TextAttr = kEntryAttr;
}

void PaintPickerBar(uint8_t row, bool on) {
  const int screenRow = row + kPickerTop - 1;
  for (int col = kNameLeft; col <= kNameRight; ++col) {
    scr::VideoMemory[(screenRow - 1) * scr::kCols * 2 + (col - 1) * 2 + 1] =
        on ? kBarAttr : kEntryAttr;
  }
  PutMark(kPickerTop, PickerTop != PickerHead, 0x18);
  PutMark(kPickerBottom, PickerBottom != PickerTail, 0x19);
}
