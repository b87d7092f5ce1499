// The entry helpers. A Name field is always the 8.3 form the reader builds
// (base padded to 8, a blank, extension padded to 3), and a DOS name holds
// no blank or control character, so trimming trailing blanks recovers each
// part whole.
#include "core/Entries.hpp"

#include <string_view>

#include "core/TextUtil.hpp"
#include "platform/Dos.hpp"

namespace {

// Takes the first 8 characters, so "README   TXT" gives "README  " and, trimmed, "README".
std::string BaseOf(std::string_view name) {
  return TrimRightWhite(name.substr(0, 8));
}

// The extension starts at index 9, after the base and the blank. The size test keeps substr from
// throwing on a field too short to reach it.
std::string ExtensionOf(std::string_view name) {
  return name.size() > 9 ? TrimRightWhite(name.substr(9, 3)) : std::string();
}

// No "." is added for an empty extension, so "MAKEFILE    " becomes "MAKEFILE" and the ".." field
// stays "..".
std::string FileNameOf(std::string_view field) {
  std::string name = BaseOf(field);
  const std::string ext = ExtensionOf(field);
  if (!ext.empty()) {
    name += '.';
    name += ext;
  }
  return name;
}

// The host name is looked up by the DOS name, not by the padded field. "." and ".." return before
// the lookup, and the result is an own string, so it does not depend on names staying alive.
std::string ShownNameOf(std::string_view field, const dos::HostNames& names) {
  std::string dos = FileNameOf(field);
  if (field.find('.') != std::string_view::npos) {
    return dos;
  }
  const std::string_view host = names.Of(dos);
  return host.empty() ? dos : std::string(host);
}

}  // namespace

std::string BaseName(const DirEntry& e) {
  return BaseOf(e.Name.View());
}

std::string Extension(const DirEntry& e) {
  return ExtensionOf(e.Name.View());
}

std::string DosFileName(const DirEntry& e) {
  return FileNameOf(e.Name.View());
}

std::string DosFileName(const PackedEntry& e) {
  return FileNameOf(e.Name().View());
}

std::string ShownName(const DirEntry& e, const dos::HostNames& names) {
  return ShownNameOf(e.Name.View(), names);
}

std::string ShownName(const PackedEntry& e, const dos::HostNames& names) {
  return ShownNameOf(e.Name().View(), names);
}

// The names are padded to the same 12 characters as an 8.3 field, so the base and extension
// helpers work on them unchanged. SizeText and Attr must be set together, because IsDir looks at
// the attribute alone.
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

// The list routines take a raw address and a size, so the texts are packed first: PackedOf later
// reads the node's bytes as a PackedEntry.
void AppendEntry(ListNode*& head, ListNode*& tail, const DirEntry& e) {
  const PackedEntry p = PackedEntry::FromTexts(e);
  AppendNode(head, tail, &p, kEntrySize);
}

void InsertEntryFirst(ListNode*& head, ListNode*& tail, const DirEntry& e) {
  const PackedEntry p = PackedEntry::FromTexts(e);
  InsertFirst(head, tail, &p, kEntrySize);
}

void InsertEntryAfter(ListNode*& tail, ListNode*& cursor, const DirEntry& e) {
  const PackedEntry p = PackedEntry::FromTexts(e);
  InsertAfter(tail, cursor, &p, kEntrySize);
}

int AddDotEntries(ListNode*& head, ListNode*& tail) {
  const PackedEntry dot = PackedEntry::FromTexts(DotEntry(false));
  const PackedEntry dotDot = PackedEntry::FromTexts(DotEntry(true));
  if (head == nullptr) {
    AppendNode(head, tail, &dot, kEntrySize);
  } else {
    InsertFirst(head, tail, &dot, kEntrySize);
  }
  // Without "." at the head there is no node for ".." to follow, so a refusal ends it here with
  // nothing counted.
  if (!ListOk) {
    return 0;
  }
  // InsertAfter takes its cursor by reference; a local one is passed so that head itself is not
  // used as the cursor.
  ListNode* first = head;
  InsertAfter(tail, first, &dotDot, kEntrySize);
  return ListOk ? 2 : 1;
}

// FreeBackward is given the tail alone, so head has to be cleared here or it would still point to
// a freed node.
void FreeEntryList(ListNode*& head, ListNode*& tail) {
  FreeBackward(tail, kEntrySize);
  head = nullptr;
}
