// Qt's own texts (standard buttons, file dialogs, edit menus) in German, like the rest of
// the window.
#pragma once

namespace quillon {

// Loads Qt's German translations whatever the system language is; false when they are not
// installed, and Qt's texts stay English.
bool InstallQtTranslations();

} // namespace quillon
