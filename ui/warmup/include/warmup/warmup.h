// Work done ahead, in the idle time after a window's first paint (an onFirstPainted handler's tools),
// so that the user's first action does not wait for it. None of it changes what a window shows.
#pragma once

#include "toolkit/toolkit.h"

#include <string_view>

namespace kousuan {

// Makes a window from form ahead of its opening: its controls as the form defines them, hidden, its
// window on the display and the image it is painted into (filled once, never shown). The next
// OpenWindow of this very form takes it instead of making one, so that opening it only runs the
// created handler and shows it. At most one is made ahead per form; until it opens it is no window of
// the program (FindWindow, the single-instance rule and the quit rule leave it out), and one never
// opened goes when the event loop ends.
void PrepareWindow(const Form& form);

// Renders picture as the picture box would show it, into the toolkit's cache, and shows nothing.
void PreparePicture(const Component& pictureBox, std::string_view picture);

// Loads the fonts of the window's labels and draws with each once.
void PrepareFonts(Window& window);

// Draws text (GBK) in a label's font, off screen, for the glyphs of a text it will show.
void PrepareText(const Component& label, std::string_view text);

} // namespace kousuan
