/*
 * Chooses the answer to a message box from a script and records the box with it.
 * MessageBoxScript::Answer takes the front queued answer, or the standing one when the queue is
 * empty, and uses it only if BoxOffers finds it among the buttons of the style.
 */
#include "refhost/ref_message_boxes.h"

#include "platform/os_services.h"

#include <algorithm>
#include <initializer_list>

namespace kvoc::refhost {

bool BoxOffers(unsigned style, int answer) {
    auto among = [answer](std::initializer_list<int> buttons) {
        return std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
    };
    // The mask drops the icon and default-button bits, so MB_YESNO | MB_ICONQUESTION is matched as
    // MB_YESNO.
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return among({IDOK});
    case MB_OKCANCEL:
        return among({IDOK, IDCANCEL});
    case MB_ABORTRETRYIGNORE:
        return among({IDABORT, IDRETRY, IDIGNORE});
    case MB_YESNOCANCEL:
        return among({IDYES, IDNO, IDCANCEL});
    case MB_YESNO:
        return among({IDYES, IDNO});
    case MB_RETRYCANCEL:
        return among({IDRETRY, IDCANCEL});
    case MB_CANCELTRYCONTINUE:
        return among({IDCANCEL, IDTRYAGAIN, IDCONTINUE});
    // An unlisted button set offers nothing, so Answer falls back to DecliningAnswer for it.
    default:
        return false;
    }
}

int MessageBoxScript::Answer(std::wstring_view text, std::wstring_view caption, unsigned style) {
    std::optional<int> scripted = standing_;
    if (!queued_.empty()) {
        scripted = queued_.front();
        queued_.pop_front();
    }
    const int answer = scripted && BoxOffers(style, *scripted) ? *scripted : DecliningAnswer(style);
    shown_.push_back({std::wstring(text), std::wstring(caption), style, answer});
    return answer;
}

} // namespace kvoc::refhost
