// The entry to the viewer from the list screen.
#include "viewer/Viewer.hpp"

#include "platform/Dos.hpp"
#include "platform/Screen.hpp"
#include "viewer/ViewerFrame.hpp"

void ViewFile(std::string_view name) {
  uint8_t attr = name.empty() ? 0 : dos::GetFileAttr(name);
  if (name.empty() || dos::DosError() != 0 || (attr & (dos::kDirectory | dos::kVolumeId)) != 0) {
    // Nothing to show: say so on row 1 instead of returning without a word.
    viewer::ShowViewerMessage("Unable to open file");
    return;
  }
  dos::SetFileMode(dos::kModeShared);
  uint8_t saved = scr::TextAttr;
  scr::TextAttr = 0x07;
  scr::ClrScr();
  viewer::RunViewer(name);
  scr::TextAttr = saved;
}
