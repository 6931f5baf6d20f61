// The application icon as a Qt resource: ":/kousuan/icon" (256 x 256) and ":/kousuan/icon-<size>"
// for 16, 24, 32, 48, 64, 128 and 256 pixels.
//
// An executable that links the OBJECT library kousuan_icon directly has the resource from start.
// Code in a static library cannot count on that (the linker drops object files nobody refers to),
// so it calls initIconResource() first; it may be called any number of times.
#pragma once

#include <string>
#include <vector>

namespace kousuan {

// Registers the icon resource. Needs no application.
void initIconResource();

// The pictures of the program's window icon: one file for each size a window manager draws (16, 24,
// 32, 48 and 64 pixels), so small title bars get a drawn picture rather than a scaled-down one. Menus
// and launchers take larger sizes from the installed icon theme.
std::vector<std::string> applicationIconFiles();

} // namespace kousuan
