// The reference host's message boxes: nobody sits at a screen, so each box
// is answered from a script and recorded, and tests and tools read what
// would have been shown.
//
// While any reference host lives, the operating-system services' default
// implementation (platform/os_services.h) sends its message boxes here, to
// the script of the reference host that is installed; with none installed,
// a box gets its declining answer (DecliningAnswer). The last reference host
// to end removes the handler, so a program that wants its own handler sets
// it after making its hosts.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvoc::refhost {

// One message box as it would have been shown, with the answer it got.
struct ShownMessageBox {
    std::wstring text;
    std::wstring caption;
    unsigned style; // MB_* buttons, icon and default button
    int answer;     // ID* of the button chosen
};

class MessageBoxScript {
public:
    // Appends an answer (an ID* code) for a coming box; boxes take the
    // queued answers in order.
    void Queue(int answer) { queued_.push_back(answer); }
    // The answer of every box once the queue is empty; none (the start)
    // gives each box its declining answer: Cancel, No, Abort or OK.
    void SetStandingAnswer(std::optional<int> answer) { standing_ = answer; }
    // Answers a box: the next queued answer, else the standing one, else the
    // declining one. An answer that names no button of the box (IDYES for
    // an OK box) is used up and the box declines, as a user can only press
    // a button that is there. The box is recorded.
    int Answer(std::wstring_view text, std::wstring_view caption, unsigned style);

    // The boxes answered, oldest first.
    const std::vector<ShownMessageBox>& Shown() const { return shown_; }
    void ClearShown() { shown_.clear(); }
    // Answers queued and not yet used.
    std::size_t QueuedCount() const { return queued_.size(); }

private:
    std::deque<int> queued_;
    std::optional<int> standing_;
    std::vector<ShownMessageBox> shown_;
};

// Whether a box of the style has a button that answers answer.
bool BoxOffers(unsigned style, int answer);

} // namespace kvoc::refhost
