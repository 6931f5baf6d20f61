#include "credential/credential.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/journal_calls.h"
#include "windows/texts.h"

#include <string>
#include <utility>

namespace kousuan {

void loginClicked(Window& window)
{
    const Component account = FindComponentByName(window, names::kAccountBox);
    const Component password = FindComponentByName(window, names::kPasswordBox);
    RequireKind(account, Kind::EditBox);
    RequireKind(password, Kind::EditBox);

    const std::string accountText = ReadProperty(account, kText).text;
    const std::string passwordText = accountText.empty() ? std::string() : ReadProperty(password, kText).text;
    if (accountText.empty() || passwordText.empty()) {
        ShowMessage(text::kEmptyField, text::kPromptTitle);
        FocusComponent(account);
        return;
    }

    const CredentialCheck check = checkCredential(accountText, passwordText);
    if (check == CredentialCheck::Accepted) {
        OpenWindow(levelForm());
        DisposeWindow(window);
        // The login window goes while this message is on screen; nothing here touches it again.
        ShowMessage(text::kLoginAccepted, text::kPromptTitle);
        journalAccountAccepted(accountText);
        return;
    }
    if (check == CredentialCheck::NotSetUp) {
        // No login at all yet: it can be set up here, with no terminal. A file that is there but
        // cannot be used is never offered this, so nothing typed here replaces a file someone wrote.
        std::string setAccount, setPassword;
        if (ShowQuestion(text::kNotSetUpOffer, text::kPromptTitle, {text::kSetUpAccount, text::kCancel}) == 0
            && runSetupDialog(setAccount, setPassword)) {
            // The login just stored signs in as if typed here: the same steps, against the file.
            WriteProperty(account, kText, PropertyValue{.text = std::move(setAccount)});
            WriteProperty(password, kText, PropertyValue{.text = std::move(setPassword)});
            loginClicked(window);
            return;
        }
        FocusComponent(account);
        return;
    }
    ShowMessage(check == CredentialCheck::Refused ? std::string(text::kLoginRefused) : credentialProblemMessage(check),
                text::kPromptTitle);
    FocusComponent(account);
}

} // namespace kousuan
