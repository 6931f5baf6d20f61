// The dialog that sets the login up at the first start: the same checks and the same file as
// kousuan-passwd, from the login window, with no terminal.
#include "credential/credential.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/texts.h"

namespace kousuan {
namespace {

Component box(Window& window, const char* name)
{
    const Component component = FindComponentByName(window, name);
    RequireKind(component, Kind::EditBox);
    return component;
}

std::string textOf(Window& window, const char* name)
{
    return ReadProperty(box(window, name), kText).text;
}

void setText(const Component& component, std::string text)
{
    PropertyValue value;
    value.text = std::move(text);
    WriteProperty(component, kText, value);
}

// The box a problem is in, for the focus after its message.
const char* boxOf(CredentialTextProblem problem)
{
    switch (problem) {
    case CredentialTextProblem::EmptyPassword:
    case CredentialTextProblem::PasswordNotGbk:
    case CredentialTextProblem::PasswordControlCharacter:
    case CredentialTextProblem::PasswordTooLong:
        return names::kSetupPasswordBox;
    default:
        return names::kSetupAccountBox;
    }
}

} // namespace

// The account box starts with what the login window's account box holds.
void setupDialogCreated(Window& dialog)
{
    Window* login = FindWindow(loginForm());
    if (!login)
        return;
    const std::string account = ReadProperty(FindComponentByName(*login, names::kAccountBox), kText).text;
    setText(box(dialog, names::kSetupAccountBox), account);
    FocusComponent(box(dialog, account.empty() ? names::kSetupAccountBox : names::kSetupPasswordBox));
}

void setupConfirmed(Window& dialog)
{
    const std::string account = textOf(dialog, names::kSetupAccountBox);
    const std::string password = textOf(dialog, names::kSetupPasswordBox);
    if (const CredentialTextProblem problem = checkCredentialTexts(account, password);
        problem != CredentialTextProblem::None) {
        ShowMessage(credentialTextMessage(problem), text::kPromptTitle);
        FocusComponent(box(dialog, boxOf(problem)));
        return;
    }
    if (textOf(dialog, names::kSetupAgainBox) != password) {
        ShowMessage(text::kPasswordsDiffer, text::kPromptTitle);
        FocusComponent(box(dialog, names::kSetupAgainBox));
        return;
    }
    std::string error;
    ShowBusy(true); // hashing the password takes a tenth of a second
    const bool stored = storeCredential(account, password, &error);
    ShowBusy(false);
    if (!stored) {
        ShowMessage(error, text::kPromptTitle);
        return;
    }
    // Back at the login window: the account name set up, the password to type in once more.
    if (Window* login = FindWindow(loginForm())) {
        setText(FindComponentByName(*login, names::kAccountBox), account);
        setText(FindComponentByName(*login, names::kPasswordBox), {});
    }
    DisposeWindow(dialog);
}

void setupCancelled(Window& dialog)
{
    DisposeWindow(dialog);
}

} // namespace kousuan
