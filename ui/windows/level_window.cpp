#include "engine/level.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/texts.h"
#include "warmup/warmup.h"

#include <optional>

namespace kousuan {

void startClicked(Window& window)
{
    const Component combo = FindComponentByName(window, names::kLevelCombo);
    RequireKind(combo, Kind::ComboBox);
    const std::string comboText = ReadProperty(combo, kComboText).text;
    const std::optional<engine::Level> level = engine::LevelFromShown(comboText);

    // The standard window reads the level from this window's combo box while it is being
    // created, so this window is disposed of only after the next one is open.
    if (level == engine::Level::Easy || level == engine::Level::Medium) {
        OpenWindow(standardQuizForm());
        DisposeWindow(window);
    } else if (level == engine::Level::Hard) {
        OpenWindow(hardQuizForm());
        DisposeWindow(window);
    } else if (comboText.empty()) {
        ShowMessage(text::kNoLevel, text::kPromptTitle);
    }
    // Any other text is not a level: nothing happens.
}

// Once the window is on screen and before the child can have chosen: both quiz windows made from
// their forms, so that 开始做题 only fills one with its sheet and shows it.
void levelFirstPainted(Window&)
{
    PrepareWindow(standardQuizForm());
    PrepareWindow(hardQuizForm());
}

} // namespace kousuan
