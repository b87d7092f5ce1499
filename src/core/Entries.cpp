// The entry helpers. A Name field is always the 8.3 form the reader builds
// (base padded to 8, a blank, extension padded to 3), and a DOS name holds
// no blank or control character, so trimming trailing blanks recovers each
// part whole.
#include "core/Entries.hpp"

#include <string_view>

#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"

std::string BaseName(const DirEntry& e) {
  return TrimRightWhite(e.Name.View().substr(0, 8));
}

std::string Extension(const DirEntry& e) {
  const std::string_view name = e.Name.View();
  return name.size() > 9 ? TrimRightWhite(name.substr(9, 3)) : std::string();
}

std::string DosFileName(const DirEntry& e) {
  std::string name = BaseName(e);
  const std::string ext = Extension(e);
  if (!ext.empty()) {
    name += '.';
    name += ext;
  }
  return name;
}

std::string ShownName(const DirEntry& e, const dos::HostNames& names) {
  std::string dos = DosFileName(e);
  if (HasDot(e)) {
    return dos;
  }
  const std::string_view host = names.Of(dos);
  return host.empty() ? dos : std::string(host);
}

DirEntry DotEntry(bool dotDot) {
  DirEntry e{};
  e.Name.Set(dotDot ? "..          " : ".           ");
  e.SizeText.Set("   <DIR>");
  e.DateText.Set("        ");
  e.TimeText.Set("        ");
  e.Attr = dos::kDirectory;
  e.Marked = false;
  return e;
}

int AddDotEntries(ListNode*& head, ListNode*& tail) {
  const DirEntry dot = DotEntry(false);
  const DirEntry dotDot = DotEntry(true);
  if (head == nullptr) {
    AppendNode(head, tail, &dot, kEntrySize);
  } else {
    InsertFirst(head, tail, &dot, kEntrySize);
  }
  if (!ListOk) {
    return 0;
  }
  ListNode* first = head;
  InsertAfter(tail, first, &dotDot, kEntrySize);
  return ListOk ? 2 : 1;
}

void FreeEntryList(ListNode*& head, ListNode*& tail) {
  FreeBackward(tail, kEntrySize);
  head = nullptr;
}
