// Start-up measurement. When the environment variable KOUSUAN_EXIT_AT_FIRST_PAINT is set, the
// process ends with status 0 as soon as the first top-level window has been painted completely,
// after writing one line to standard error:
//
//   first-paint peak-rss-kb=<peak resident set size so far, in KiB>
//
// Timing the whole process (bench/startup_rounds) then gives the time from process start to the first
// paint on a platform without a display server. On xcb the image reaches the screen a little later:
// the benchmark there watches the X server instead. Without the variable nothing is installed and
// nothing changes.
#pragma once

class QApplication;

namespace kousuan {

void InstallFirstPaintProbe(QApplication& application);

} // namespace kousuan
