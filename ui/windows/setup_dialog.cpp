// The dialog that sets the login up at the first start: the same checks and the same file as
// kousuan-passwd, from the login window, with no terminal.
#include "credential/credential.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/texts.h"

#include <string>
#include <utility>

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

// What the dialog hands back to the login window: the texts of the login it has just stored.
struct SetUpLogin {
    bool stored = false;
    std::string account, password;
};

SetUpLogin& setUpLogin()
{
    static SetUpLogin login;
    return login;
}

} // namespace

bool runSetupDialog(std::string& account, std::string& password)
{
    setUpLogin() = {};
    RunDialog(setupDialogForm());
    SetUpLogin login = std::exchange(setUpLogin(), {});
    account = std::move(login.account);
    password = std::move(login.password);
    return login.stored;
}

// The dialog starts with what the login window's two boxes hold, so the password is typed once more
// only, in 再次输入密码; the focus goes to the first box still empty.
void setupDialogCreated(Window& dialog)
{
    Window* login = FindWindow(loginForm());
    if (!login)
        return;
    const char* focus = nullptr;
    for (const auto& [from, to] : {std::pair{names::kAccountBox, names::kSetupAccountBox},
                                   std::pair{names::kPasswordBox, names::kSetupPasswordBox}}) {
        const std::string typed = ReadProperty(FindComponentByName(*login, from), kText).text;
        setText(box(dialog, to), typed);
        if (!focus && typed.empty())
            focus = to;
    }
    FocusComponent(box(dialog, focus ? focus : names::kSetupAgainBox));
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
    // Only while there is still no login file: one that kousuan-passwd wrote while the dialog was
    // open is kept, whatever it holds.
    const CredentialStore stored = storeNewCredential(account, password, &error);
    ShowBusy(false);
    switch (stored) {
    case CredentialStore::Failed:
        ShowMessage(error, text::kPromptTitle);
        return;
    case CredentialStore::AlreadySet:
        ShowMessage(text::kLoginSetMeanwhile, text::kPromptTitle);
        break;
    case CredentialStore::Stored:
        setUpLogin() = {true, account, password};
        break;
    }
    DisposeWindow(dialog);
}

void setupCancelled(Window& dialog)
{
    DisposeWindow(dialog);
}

} // namespace kousuan
