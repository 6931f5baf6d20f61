// The stored forms of the four windows. Each window is built afresh from its form every time it
// opens; the forms themselves are made once.
#pragma once

#include "toolkit/toolkit.h"

namespace kousuan {

const Form& loginForm();
const Form& levelForm();
const Form& standardQuizForm();
const Form& hardQuizForm();

// The dialog that sets the login up when none is set (a dialog, not a window of the program).
const Form& setupDialogForm();

// Stored names of the controls the handlers address directly (GBK).
namespace names {
inline constexpr char kLoginButton[] = "\xB0\xB4\xC5\xA5" "1";       // 按钮1
inline constexpr char kAccountBox[] = "\xB1\xE0\xBC\xAD\xBF\xF2" "1"; // 编辑框1
inline constexpr char kPasswordBox[] = "\xB1\xE0\xBC\xAD\xBF\xF2" "2"; // 编辑框2
inline constexpr char kStartButton[] = "\xB0\xB4\xC5\xA5" "1";       // 按钮1
inline constexpr char kLevelCombo[] = "\xD7\xE9\xBA\xCF\xBF\xF2" "1"; // 组合框1
inline constexpr char kSubmitButton[] = "\xB0\xB4\xC5\xA5" "1";      // 按钮1
inline constexpr char kBackButton[] = "\xB0\xB4\xC5\xA5" "2";        // 按钮2
inline constexpr char kContinueButton[] = "\xB0\xB4\xC5\xA5" "3";    // 按钮3
inline constexpr char kScoreLabel[] = "\xB1\xEA\xC7\xA9" "41";      // 标签41
inline constexpr char kSetupAccountBox[] = "\xB1\xE0\xBC\xAD\xBF\xF2" "1"; // 编辑框1 of the set-up dialog
inline constexpr char kSetupPasswordBox[] = "\xB1\xE0\xBC\xAD\xBF\xF2" "2"; // 编辑框2
inline constexpr char kSetupAgainBox[] = "\xB1\xE0\xBC\xAD\xBF\xF2" "3";    // 编辑框3
} // namespace names

// Row tags of the quiz windows: row r (1..20) has its controls at these tags.
namespace tags {
inline int questionLabel(int row) { return row; }
inline int answerBox(int row) { return row + 20; }
inline int secondBox(int row) { return row + 40; }
inline int markPicture(int row) { return row + 60; }
inline int separatorLabel(int row) { return row + 80; }
} // namespace tags

} // namespace kousuan
